// The process's dialog service and its selection.
#include "frontend/twDialogs.hpp"

#include <mutex>

#include "frontend/twDialogsNonInteractive.hpp"
#include "platform/system/session.hpp"

namespace qp::frontend {
namespace {

struct Selection {
  std::mutex mutex;
  std::shared_ptr<TtwDialogService> explicit_service;
  std::shared_ptr<TtwDialogService> interactive;  // made on first use
  std::shared_ptr<TtwDialogService> non_interactive;
  TtwDialogServiceFactory factory;
  bool no_ui = false;
};

// A local static is built on first use, so registration also works from another file's static
// initialisation.
Selection& selection() {
  static Selection s;
  return s;
}

// The caller must hold the mutex: the fields are read without locking, and std::mutex cannot be
// locked twice by one thread.
bool interactive_available(const Selection& s) {
  return !s.no_ui && s.factory && platform::has_graphical_session();
}

}  // namespace

int TtwDialogService::ShowError(const std::string& text) {
  platform::MessageBoxRequest request;
  request.text = text;
  request.icon = platform::MessageIcon::error;
  request.buttons = platform::MessageButtons::ok;
  return MessageBox(request);
}

void twRegisterInteractiveDialogs(TtwDialogServiceFactory factory) {
  auto& s = selection();
  std::lock_guard lock(s.mutex);
  s.factory = std::move(factory);
  // Drops the set made by the previous factory, so that the next request calls the new one.
  // Callers that still hold the old set keep it alive.
  s.interactive.reset();
}

void twSetNoUserInterface(bool no_ui) {
  auto& s = selection();
  std::lock_guard lock(s.mutex);
  s.no_ui = no_ui;
}

bool twNoUserInterface() {
  auto& s = selection();
  std::lock_guard lock(s.mutex);
  return s.no_ui;
}

bool twInteractiveDialogsAvailable() {
  auto& s = selection();
  std::lock_guard lock(s.mutex);
  return interactive_available(s);
}

std::shared_ptr<TtwDialogService> twDialogService() {
  auto& s = selection();
  std::lock_guard lock(s.mutex);
  if (s.explicit_service) return s.explicit_service;
  if (interactive_available(s)) {
    // The factory runs with the mutex held, so it must not call back into the functions here that
    // lock it. A null result falls through to the non-interactive set, and the factory is asked
    // again next time.
    if (!s.interactive) s.interactive = s.factory();
    if (s.interactive) return s.interactive;
  }
  if (!s.non_interactive) s.non_interactive = std::make_shared<TtwNonInteractiveDialogs>();
  return s.non_interactive;
}

void twSetDialogService(std::shared_ptr<TtwDialogService> dialogs) {
  auto& s = selection();
  std::lock_guard lock(s.mutex);
  s.explicit_service = std::move(dialogs);
}

}  // namespace qp::frontend
