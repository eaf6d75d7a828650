// Cost of the inter-process signals: a post to one listener and its receipt,
// a message-number lookup, and an atom add and delete.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ipc/atoms.hpp"
#include "platform/ipc/broadcast.hpp"
#include "platform/ipc/listener.hpp"
#include "platform/ipc/message_registry.hpp"
#include "platform/ipc/names.hpp"

namespace {

namespace ipc = qp::platform::ipc;

// Every benchmark works in a namespace of its own, away from real jobs.
void use_bench_namespace() { ::setenv("QUILLPRESS_IPC_NAMESPACE", "bench", 1); }

void BM_PostAndReceive(benchmark::State& state) {
  use_bench_namespace();
  ipc::Listener listener;
  ipc::Broadcaster broadcaster;
  ipc::Message m;
  m.name = std::string(ipc::kMsgPrintPage);
  m.id = ipc::register_window_message(m.name);
  for (auto _ : state) {
    broadcaster.post(m);
    benchmark::DoNotOptimize(listener.wait(std::chrono::seconds(1)));
  }
}
BENCHMARK(BM_PostAndReceive);

void BM_RegisterKnownMessage(benchmark::State& state) {
  use_bench_namespace();
  for (auto name : ipc::kMessageNames) ipc::register_window_message(name);
  for (auto _ : state) benchmark::DoNotOptimize(ipc::register_window_message(ipc::kMsgEndDoc));
}
BENCHMARK(BM_RegisterKnownMessage);

void BM_AtomAddDelete(benchmark::State& state) {
  use_bench_namespace();
  const std::string path = "/home/user/Documents/Quillpress/Output/a rather long document name.pdf";
  for (auto _ : state) ipc::global_delete_atom(ipc::global_add_atom(path));
}
BENCHMARK(BM_AtomAddDelete);

}  // namespace
