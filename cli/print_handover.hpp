#pragma once
// The "Shell Settings" hand-over that sends the next print job's output to a
// chosen file, written the way the shell's conversion commands write it: the
// input files, the output folder and file name, no merging or combining,
// replace an existing file, the profile if one is chosen, and the flag "twPS"
// that tells the job controller to take all this.
//
// Only one hand-over can wait in the store at a time. A writer therefore
// holds the hand-over lock from before it writes until its job has taken the
// hand-over (the job controller reads and clears it when the document
// begins), so two print runs started together each get their own output.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontend/twHandOver.hpp"
#include "platform/error.hpp"

namespace qp::cli::print {

struct HandOverRequest {
  std::filesystem::path output;  // the output file, made absolute; empty: the profile decides
  std::vector<std::filesystem::path> inputs;
  std::string profile;           // empty: the job's usual profile
  bool with_designer = false;
};

class HandOver {
 public:
  // Waits for the lock, then writes and saves the hand-over. Throws
  // std::runtime_error (or the store's EStoreError) when it cannot.
  explicit HandOver(const HandOverRequest& request);
  // Withdraws an unconsumed hand-over and releases the lock if still held.
  ~HandOver();
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

  // The job has begun: let the next writer in. A hand-over the job did not
  // take (it was refused before reading the store) is withdrawn first, so
  // that no later job writes to this output.
  void release() noexcept {
    if (!lock_) return;
    try {
      if (!lock_->Consumed()) lock_->Withdraw();
    } catch (const Error&) {
      // The store cannot be read: there is nothing a later job could take.
    } catch (const std::filesystem::filesystem_error&) {
      // The store cannot be read: there is nothing a later job could take.
    }
    lock_.reset();
  }

 private:
  std::unique_ptr<frontend::TtwHandOverLock> lock_;
};

}  // namespace qp::cli::print
