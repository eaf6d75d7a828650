// The FTP upload against a real FTP server (pyftpdlib on loopback): the
// uploaded bytes are the written ones, over plain and explicit TLS, passive
// and active; failing servers end the action with a clear error.
#include "delivery/twFTPUpload.hpp"

#include <chrono>

#include "tests/delivery/delivery_support.hpp"

namespace qp::delivery::test {
namespace {

using qp::test::read_file;
using qp::test::write_file;

class FTPDelivery : public DeliveryTest {
 protected:
  void SetUp() override {
    DeliveryTest::SetUp();
    root = dir / "ftp-root";
    std::filesystem::create_directories(root / "incoming");
  }
  // Start the server first, because its port is read here. A login in clear is allowed just for
  // the unencrypted mode; tests change single fields afterwards.
  TtwFTPSettings Settings(int security) const {
    TtwFTPSettings f;
    f.Host = "127.0.0.1";
    f.Port = server.Port();
    f.UserID = kUser;
    f.Password = kPassword;
    f.Folder = "incoming";
    f.Security = security;
    f.AllowPlainAuth = security == secNone;
    return f;
  }
  std::vector<std::filesystem::path> Files() {
    std::string a;
    // 131 is odd, so each run of 256 bytes holds every byte value once: 0, 131, 6 and so on. A
    // transfer that alters any byte value shows up.
    for (int i = 0; i < 70000; ++i) a += static_cast<char>((i * 131) & 0xFF);
    write_file(dir / "Report Ü.pdf", a);
    // The length is given because of the NUL in the middle. Line ends and 0x1A are what a text
    // mode transfer would change.
    write_file(dir / "Report2.pdf", std::string("\r\n\0\x1a\n", 5));
    return {dir / "Report Ü.pdf", dir / "Report2.pdf"};
  }
  std::filesystem::path root;
};

// One upload that must succeed: the server's side, the client's settings, and where the files have
// to be found.
struct UploadCase {
  const char* name;
  bool tls;
  int security;
  bool passive;
  const char* folder;
  bool create;
  const char* landed;  // folder under the root where the files land
};

class FTPUploads : public FTPDelivery, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(FTPUploads, StoreTheFilesByteIdentical) {
  const auto& c = GetParam();
  std::vector<std::string> args{root.string(), kUser, kPassword};
  if (c.tls) {
    // The certificate has to exist before the server starts, since its paths go on the command
    // line. It also becomes the CA file that Transport hands to the client.
    NeedCertificate();
    args.insert(args.end(), {"--tls", cert.string(), key.string()});
  }
  StartServer("ftp_server.py", args);
  const auto files = Files();
  TtwFTPSettings f = Settings(c.security);
  f.Passive = c.passive;
  f.Folder = c.folder;
  f.CreateFolder = c.create;
  TtwFTPUpload(Transport(c.security)).Upload(f, files);
  // Compares with the files on the server's disk, so the check does not depend on what the client
  // reports.
  for (const auto& file : files)
    EXPECT_EQ(read_file(root / c.landed / file.filename()), read_file(file)) << file;
}

// The server's root is the top folder of the login, so "/incoming" and "incoming" land in the same
// place and an empty folder means the root itself. "new/deep" lacks both levels, and both must be
// created.
INSTANTIATE_TEST_SUITE_P(
    Table, FTPUploads,
    ::testing::Values(UploadCase{"PlainPassive", false, secNone, true, "incoming", false, "incoming"},
                      UploadCase{"PlainActive", false, secNone, false, "incoming", false, "incoming"},
                      UploadCase{"AbsoluteFolder", false, secNone, true, "/incoming", false, "incoming"},
                      UploadCase{"LoginFolder", false, secNone, true, "", false, ""},
                      UploadCase{"CreatesTheFolder", false, secNone, true, "new/deep", true, "new/deep"},
                      UploadCase{"ExplicitTLSPassive", true, secStartTLS, true, "incoming", false, "incoming"},
                      UploadCase{"OfferedTLSPassive", true, secOffered, true, "incoming", false, "incoming"}),
    [](const auto& p) { return std::string(p.param.name); });

// The host keeps its default, and the file named does not exist, yet the call has to return
// without an error.
TEST_F(FTPDelivery, AnEmptyHostUploadsNothing) {
  TtwFTPSettings f;
  EXPECT_NO_THROW(TtwFTPUpload().Upload(f, {dir / "missing.pdf"}));
}

// One upload that must fail; expected is a piece of the error text, not all of it.
struct FTPFailCase {
  const char* name;
  const char* mode;     // server mode
  bool tls;             // server with TLS
  bool trust;           // the test CA file is given
  int security;
  bool allow_plain;
  const char* password;
  const char* folder;
  const char* expected;
};

class FTPFailure : public FTPDelivery, public ::testing::WithParamInterface<FTPFailCase> {};

TEST_P(FTPFailure, EndsTheActionWithAClearErrorAndNoSecret) {
  const auto& c = GetParam();
  std::vector<std::string> args{root.string(), kUser, kPassword, "--mode", c.mode};
  if (c.tls) {
    NeedCertificate();
    args.insert(args.end(), {"--tls", cert.string(), key.string()});
  }
  StartServer("ftp_server.py", args);
  TtwFTPSettings f = Settings(c.security);
  f.AllowPlainAuth = c.allow_plain;
  f.Password = c.password;
  f.Folder = c.folder;
  f.Passive = true;
  TtwTransportSettings t = Transport(c.security);
  // Without the CA file the client has no reason to accept the test's own certificate.
  if (!c.trust) t.CAFile.clear();
  const auto start = std::chrono::steady_clock::now();
  try {
    TtwFTPUpload(t).Upload(f, Files());
    // Reaching this line means nothing was thrown. An exception of another type is not caught
    // below and fails the test as well.
    FAIL() << "the upload went through";
  } catch (const EDeliveryError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(c.expected), std::string::npos) << what;
    // The password must not turn up in the message, whichever step failed.
    EXPECT_EQ(what.find(c.password), std::string::npos) << what;
  }
  // Transport allows 5 seconds to connect and 3 without traffic, so a server that stalls must be
  // given up well within this limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

// The server knows kPassword, so the first row fails at the login. The row with a line break in
// the password matters because FTP commands end at one: the rest would be sent as a command of its
// own, so the error must name the control character.
INSTANTIATE_TEST_SUITE_P(
    Table, FTPFailure,
    ::testing::Values(
        FTPFailCase{"WrongPassword", "accept", false, false, secNone, true, "Wrong-Pa55", "incoming", "FTP delivery"},
        FTPFailCase{"MissingFolder", "accept", false, false, secNone, true, kPassword, "absent", "FTP delivery"},
        FTPFailCase{"Stalls", "stall", false, false, secNone, true, kPassword, "incoming", "time-out"},
        FTPFailCase{"LoginInClearRefused", "accept", false, false, secNone, false, kPassword, "incoming", "not encrypted"},
        FTPFailCase{"NoTLSOfferedForALogin", "accept", false, false, secOffered, false, kPassword, "incoming", "FTP delivery"},
        FTPFailCase{"CommandInThePassword", "accept", false, false, secNone, true, "p\r\nDELE x", "incoming", "control character"},
        FTPFailCase{"UntrustedCertificate", "accept", true, false, secStartTLS, false, kPassword, "incoming", "certificate"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qp::delivery::test
