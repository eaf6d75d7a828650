#pragma once
// The one mail sender of the system: every path that mails a finished
// document (the engine's end of document, the metafile documents, the PDF
// merge) sends through it. SMTP through libcurl, with every attachment as a
// base64 MIME part streamed from its file, names and subject in any script
// (RFC 2047 and 2231), a Date and a Message-ID, TLS as the settings say and
// credentials never in clear unless allowed.
#include "delivery/twTransportSettings.hpp"
#include "engine/twPostActions.hpp"

namespace qp::delivery {

// The message text of every mail failure.
inline constexpr const char* kSMTPFailure =
    "The specified SMTP Server Settings are invalid.\rEnter valid SMTP Server Settings.";

class TtwMailSender : public IMailSender {
 public:
  // The transport's CA file and time-outs apply; security and plain
  // authentication come from each message's settings.
  explicit TtwMailSender(TtwTransportSettings transport = twTransportDefaults());

  // Raises EDeliveryError (no secret in its text) when the settings are
  // unusable or the server refuses, drops, stalls or cannot be verified.
  void Send(const TtwMailMessage& message, const TtwMailProgress& progress) override;

 private:
  TtwTransportSettings transport_;
};

}  // namespace qp::delivery
