#pragma once
// Shared by the delivery tests: a private folder with a spool and a test
// certificate, and servers started in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "delivery/twTransportSettings.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::delivery::test {

inline constexpr const char* kUser = "printer";
inline constexpr const char* kPassword = "s3cr3t-Pa55word";

class DeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spool = dir / "spool";
    std::filesystem::create_directories(spool);
  }

  // Makes cert.pem and key.pem for 127.0.0.1 (once per test).
  void NeedCertificate(const std::string& name = "localhost") {
    std::string problem;
    ASSERT_TRUE(qp::test::MakeCertificate(dir.path(), problem, name)) << problem;
    cert = dir / "cert.pem";
    key = dir / "key.pem";
  }

  // Starts the server script; skips the test when its package is absent,
  // fails it when the server does not come up.
  void StartServer(const std::string& script, const std::vector<std::string>& args) {
    server = qp::test::LoopbackServer::Start(script, args);
    if (server.Missing()) GTEST_SKIP() << server.Problem();
    ASSERT_TRUE(server.Running()) << server.Problem();
  }

  TtwTransportSettings Transport(int security) const {
    TtwTransportSettings t;
    t.Security = security;
    t.CAFile = cert;
    t.ConnectTimeoutSeconds = 5;
    t.IdleTimeoutSeconds = 3;
    return t;
  }

  qp::test::TempDir dir;
  std::filesystem::path spool, cert, key;
  qp::test::LoopbackServer server;
};

}  // namespace qp::delivery::test
