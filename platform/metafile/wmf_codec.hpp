#pragma once
// Conversion between a record's parameter bytes and its typed form.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/metafile/wmf_records.hpp"

namespace qp::platform::wmf {

// Decodes the parameters of a record (the bytes after RecordSize and
// RecordFunction). Records without a typed form come back as GenericRecord.
// When the parameters do not fit the function's layout the record also comes
// back as GenericRecord and `problem` says what is wrong.
Body decode_record(std::uint16_t function, std::span<const std::uint8_t> params,
                   std::string& problem);

// The parameter bytes of a record, an even number of them. Throws WmfError
// for a record that cannot be written (a function that does not fit the
// record's shape, counts beyond the 16-bit fields, an odd generic size).
std::vector<std::uint8_t> encode_record(const Body& body);

// True when `function` may be carried by the shape-sharing structs.
bool is_point_function(Function f);
bool is_mode_function(Function f);
bool is_color_function(Function f);
bool is_rect_function(Function f);
bool is_arc_function(Function f);
bool is_poly_function(Function f);
bool is_object_function(Function f);

}  // namespace qp::platform::wmf
