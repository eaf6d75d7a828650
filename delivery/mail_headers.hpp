#pragma once
// The header texts of a mail or news article: address lists with display
// names, RFC 2047 encoded words for text in any script, RFC 2231 file names,
// the date and the message id. Every text that goes into a header passes
// through here, and none of them can hold a line break: header injection is
// impossible by construction.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qp::delivery {

struct mail_address {
  std::string name;     // display name (UTF-8), may be empty
  std::string address;  // local@domain
  bool operator==(const mail_address&) const = default;
};

// One mailbox: "addr", "<addr>", "Name <addr>", "\"Doe, J\" <addr>".
// EDeliveryError when the address is missing or not a plain address.
mail_address parse_mailbox(std::string_view text);

// A list of mailboxes separated by ',' or ';' outside quotes and angle
// brackets; empty entries are skipped.
std::vector<mail_address> parse_address_list(std::string_view text);

// Whether the text is a plain address local@domain without blanks, quotes,
// angle brackets or control characters.
bool valid_address(std::string_view address);

// Standard base64 (RFC 4648) of the bytes.
std::string base64(std::string_view bytes);

// The text for an unstructured header: CR, LF and other control characters
// become blanks; text with bytes outside printable ASCII becomes RFC 2047
// encoded words ("=?UTF-8?B?...?=", at most 75 characters each, never
// splitting a UTF-8 sequence) joined by folding blanks ("\r\n ").
std::string encode_header_text(std::string_view utf8);

// "Name <addr>" (the name quoted or encoded as needed), or "addr".
std::string format_mailbox(const mail_address& mailbox);
// The mailboxes joined by ", ".
std::string format_address_list(const std::vector<mail_address>& list);

// "attachment; filename=\"...\"" for an ASCII name, otherwise with the
// RFC 2231 form "filename*=UTF-8''%.." and an ASCII fallback name.
std::string attachment_disposition(std::string_view file_name);

// The bytes with all but letters, digits and ".-_~" as "%XX" (RFC 3986
// unreserved characters; also RFC 2231's attribute characters).
std::string percent_encoded(std::string_view text);

// A MIME type by the file's extension (application/octet-stream otherwise).
std::string media_type_for(std::string_view file_name);

// The RFC 5322 date of the time (seconds since 1970, UTC).
std::string rfc5322_date(std::int64_t seconds);

// A fresh "<random.time@domain>" message id.
std::string make_message_id(std::string_view domain);

}  // namespace qp::delivery
