// Lead bytes of the double-byte code pages, from their published tables.
#include "platform/codepage/codepage.hpp"

namespace qp::platform::codepage {

namespace {

struct ByteRange {
  unsigned char first;
  unsigned char last;
};

struct LeadBytes {
  unsigned code_page;
  ByteRange ranges[3];
};

// Unused range slots are {0, 0}, which never matches a lead byte.
constexpr LeadBytes kLeadBytes[] = {
    {932, {{0x81, 0x9F}, {0xE0, 0xFC}, {0, 0}}},
    {936, {{0x81, 0xFE}, {0, 0}, {0, 0}}},
    {949, {{0x81, 0xFE}, {0, 0}, {0, 0}}},
    {950, {{0x81, 0xFE}, {0, 0}, {0, 0}}},
    {1361, {{0x84, 0xD3}, {0xD8, 0xDE}, {0xE0, 0xF9}}},
};

const LeadBytes* find(unsigned code_page) {
  for (const auto& entry : kLeadBytes) {
    if (entry.code_page == code_page) return &entry;
  }
  return nullptr;
}

}  // namespace

bool is_dbcs_code_page(unsigned code_page) { return find(resolve_code_page(code_page)) != nullptr; }

bool is_dbcs_lead_byte(unsigned code_page, unsigned char byte) {
  const LeadBytes* entry = find(resolve_code_page(code_page));
  if (!entry || byte == 0) return false;
  for (const auto& r : entry->ranges) {
    if (byte >= r.first && byte <= r.last) return true;
  }
  return false;
}

bool is_dbcs_lead_byte(unsigned char byte) { return is_dbcs_lead_byte(kAnsiCodePage, byte); }

}  // namespace qp::platform::codepage
