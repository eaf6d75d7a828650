// Sending the finished document by e-mail through the mail sender.
#include "engine/twCustomDocumentEngine.hpp"

namespace qp {

// The names go into EmailSettings itself, so this has to run before SendEMail takes its copy, or
// the message would leave without the output files.
void TtwCustomDocumentEngine::AddOutputFilesToAttachments() {
  for (const auto& name : output_names_) EmailSettings.Attachments.push_back(name.string());
}

void TtwCustomDocumentEngine::SendEMail() {
  AddOutputFilesToAttachments();
  // Made once before the loop, so the same copy serves every round and already holds the
  // attachments added above.
  TtwEMailSettings copy = EmailSettings;
  bool continue_sending = false;
  do {
    continue_sending = false;
    bool cancel = false;
    // The flag is reset at the start of each round, so the loop repeats only if the handler sets
    // it again. Cancelling leaves before anything is sent, with neither the success nor the error
    // event fired.
    if (OnEMail) OnEMail(*this, copy, continue_sending, cancel);
    if (cancel) break;
    try {
      if (!MailSender) throw TtwException("No mail sender is available", ErrorKind::unavailable);
      TtwMailMessage message{copy, AddressListText(copy.RecipientList),
                             AddressListText(copy.CCList), AddressListText(copy.BCCList)};
      TtwMailProgress progress;
      progress.Connected = [this] {
        if (OnEMailConnected) OnEMailConnected(*this);
      };
      progress.Disconnected = [this] {
        if (OnEMailDisConnected) OnEMailDisConnected(*this);
      };
      progress.Status = [this](int status, const std::string& text) {
        if (OnEMailStatus) OnEMailStatus(*this, status, text);
      };
      MailSender->Send(message, progress);
      if (OnEMailSuccess) OnEMailSuccess(*this);
    } catch (const Error& e) {
      if (OnEMailError) OnEMailError(*this, e.what());
      continue_sending = false;
    }
  } while (continue_sending);
}

}  // namespace qp
