// The job entry points: create, device settings, job options, begin and start
// document, start page, end document, destroy. Each forwards to the one job
// controller and contains every failure.
#include <exception>

#include "frontend/twDriverIntf_Internal.hpp"
#include "frontend/twExportsState.hpp"
#include "include/quillpress/driver.h"
#include "platform/ipc/atoms.hpp"
#include "platform/ipc/names.hpp"

namespace ipc = qp::platform::ipc;
using qp::frontend::TtwDriverIntf;
using namespace qp::frontend::exports;

extern "C" {

void qp_create(void) {
  contained("create", [] {
    auto& s = state();
    // The old controller is destroyed before the new one is built; a plain assignment would have
    // both alive for a moment. If construction throws, no controller is left.
    s.Controller.reset();
    s.Controller = std::make_unique<TtwDriverIntf>();
  });
}

void qp_set_device_settings(const char* orientation, const char* resolution,
                            const char* paper_size) {
  contained("device settings", [&] {
    if (auto& c = state().Controller) {
      // Named strings keep the converted texts alive until SetDeviceSettings returns.
      const std::string o = ansi_text(orientation), r = ansi_text(resolution),
                        p = ansi_text(paper_size);
      c->SetDeviceSettings(o.c_str(), r.c_str(), p.c_str());
    }
  });
}

void qp_set_job_options(int32_t show_preview, int32_t open_after_creation,
                        int32_t show_settings) {
  contained("job options", [&] {
    if (auto& c = state().Controller) c->SetJobOptions(show_preview, open_after_creation, show_settings);
  });
}

int32_t qp_begin_document(const qp_wchar* document_name) {
  return contained("begin document", 0, [&]() -> int32_t {
    auto& s = state();
    const std::u16string name = qp::frontend::twWideText(document_name);
    int32_t result = 0;
    if (s.Controller) {
      // The inner contained turns an exception into 0, so the abort message and the slots below
      // are still written.
      result = contained("begin document", 0, [&] { return s.Controller->BeginDocument(name.c_str()); });
    }
    // Zero covers a missing controller, a refusal by BeginDocument and an exception alike.
    if (result == 0) post(ipc::kMsgAbort);
    // The slots are written for a failed job as well; without a controller the path in them is
    // empty.
    s.WriteSlots(name, s.Controller ? s.Controller->OutputPath() : std::string());
    return result;
  });
}

int32_t qp_start_document(void) {
  return contained("start document", 0, []() -> int32_t {
    auto& s = state();
    if (!s.Controller) {
      post(ipc::kMsgAbort);
      return 0;
    }
    const std::string path = s.Controller->OutputPath();
    ipc::Atom atom = 0;
    contained("start document", [&] {
      // One atom is kept at a time, so the previous job's is deleted first. LastAtom is cleared
      // before the new one is added: should adding fail, the next call does not delete the old
      // atom again.
      if (s.LastAtom != 0) ipc::global_delete_atom(s.LastAtom);
      s.LastAtom = 0;
      atom = ipc::global_add_atom(path);
      s.LastAtom = atom;
    });
    // If the atom could not be made it is still 0 here, and the message goes out with the path all
    // the same.
    post(ipc::kMsgBeginDoc, atom, 0, path);
    const int32_t result =
        contained("start document", 0, [&] { return s.Controller->StartDocument(); });
    // Sent whether or not StartDocument succeeded, so each begin message is followed by its
    // counterpart; a failure then adds the abort message.
    post(ipc::kMsgAfterBeginDoc);
    if (result == 0) post(ipc::kMsgAbort);
    return result;
  });
}

void qp_start_page(void) {
  contained("start page", [] {
    auto& c = state().Controller;
    if (!c) return;
    post(ipc::kMsgProcessPage, 0, c->PageCount());
    // Contained on its own so that the closing message is sent even if StartPage throws. PageCount
    // is read afresh for it and so reflects what StartPage did.
    contained("start page", [&] { c->StartPage(); });
    post(ipc::kMsgAfterProcessPage, 0, c->PageCount());
  });
}

void qp_store_device_values(int32_t a, int32_t b, int32_t c, int32_t d) {
  contained("device values", [&] {
    if (auto& ctl = state().Controller) ctl->StoreDeviceValues(a, b, c, d);
  });
}

void qp_end_document(void) {
  contained("end document", [] {
    auto& c = state().Controller;
    if (!c) return;
    // contained gives no result in this form, so the flag records whether EndDocument returned: an
    // exception skips the line that clears it.
    bool threw = true;
    contained("end document", [&] {
      c->EndDocument();
      threw = false;
    });
    // The controller reports its own failures; one that escaped it still
    // has to release whoever waits for the end of the job.
    if (threw) post(ipc::kMsgAbort);
  });
}

void qp_destroy(void) {
  // Afterwards drawing calls do nothing, and qp_start_document posts the abort message and returns
  // 0, until qp_create is called again.
  contained("destroy", [] { state().Controller.reset(); });
}

}  // extern "C"
