// Serialisation of PDF objects: numbers, offsets, streams with their
// lengths, compression and encryption.
#include <ctime>

#include "pdf/twCustomPDFEngine.hpp"
#include "pdf/twFlateFilter.hpp"
#include "pdf/twPDFCryptRandom.hpp"

namespace qp {

// next_object_ holds the last number handed out, so the increment comes before the return.
int TtwCustomPDFEngine::AllocateObject() { return ++next_object_; }

std::int64_t TtwCustomPDFEngine::OutputSize() const { return written_; }

void TtwCustomPDFEngine::WriteRaw(std::string_view bytes) {
  if (!out_) throw TtwException("The PDF output is not open");
  out_->WriteBuffer(bytes.data(), bytes.size());
  written_ += static_cast<std::int64_t>(bytes.size());
}

void TtwCustomPDFEngine::WriteObject(int object, std::string_view body, bool with_end) {
  // Skipped entries get -1: with three entries, object 5 grows the table to six and leaves 3 and 4
  // at -1 until they are written.
  if (object >= static_cast<int>(offsets_.size())) offsets_.resize(object + 1, -1);
  // Taken before WriteRaw moves the count on, so the offset points at the object's "N 0 obj" line.
  offsets_[object] = OutputSize();
  std::string text = std::to_string(object) + " 0 obj\r\n";
  // A line break marks the body as bare dictionary entries that still need their brackets. A body
  // on one line, such as a stream length, is written as it is, so a one-line dictionary must bring
  // its own.
  if (body.find("\r\n") != std::string_view::npos) {
    text += "<<\r\n";
    text += body;
    text += ">>";
  } else {
    text += body;
  }
  text += "\r\n";
  if (with_end) text += "endobj\r\n";
  WriteRaw(text);
}

std::string TtwCustomPDFEngine::CompressBytes(std::string_view data) const {
  if (!Compression.Enabled) return std::string(data);
  TtwFlateFilter flate;
  return flate.EncodeStringLevel(data, Compression.Level);
}

void TtwCustomPDFEngine::WriteStreamObject(int object, std::string body, std::string_view data,
                                           bool compress) {
  const bool flate = compress && Compression.Enabled;
  // Compression has to come before encryption, because encrypted bytes hardly shrink.
  TtwExtMemStream bytes(flate ? CompressBytes(data) : std::string(data));
  EncryptStream(bytes, object);
  // Counted after encryption, which may change the size; Length must match the bytes that reach
  // the file.
  const std::string count = std::to_string(bytes.Size());
  int length_object = 0;
  if (flate) {
    length_object = AllocateObject();
    body += "/Length " + Ref(length_object) + "/Filter/FlateDecode\r\n";
  } else {
    body += "/Length " + count + "\r\n";
  }
  // The object stays open here because the stream data must come before endobj.
  WriteObject(object, body, false);
  WriteRaw("stream\r\n");
  WriteRaw(std::string_view(reinterpret_cast<const char*>(bytes.Memory()),
                            static_cast<std::size_t>(bytes.Size())));
  WriteRaw("\r\nendstream\r\nendobj\r\n");
  if (length_object) WriteObject(length_object, count);
}

void TtwCustomPDFEngine::AppendPageObject(int object, std::string_view text) {
  // The position is relative to the page object buffer, not the file, and is taken before the text
  // is appended.
  page_object_offsets_.emplace_back(page_objects_.size(), object);
  page_objects_ += text;
}

std::string TtwCustomPDFEngine::InfoString(std::u16string_view text, int object) {
  return HexString(EncryptString(UTF16BE(text), object));
}

// ---- encryption ------------------------------------------------------------------------

void TtwCustomPDFEngine::CreateEncryption() {
  // Cleared first, so that a run without encryption keeps no key or password from an earlier one.
  crypt_.reset();
  generated_owner_password_.clear();
  std::filesystem::path name = FileName();
  name += "." + FileExtension;
  // In deterministic mode the same file name and creation date give the same bytes; the folder
  // plays no part, and creation_date_ must be set beforehand.
  const TtwRandomBytes random =
      Deterministic ? SeededRandomBytes(name.filename().string() + creation_date_)
                    : SystemRandomBytes();
  // Set even without encryption, and before the TtwPDFEncryption constructor, which takes it.
  file_id_ = Deterministic ? TtwPDFEncryption::DeterministicFileIdentifier(
                                 name.filename().string(), creation_date_)
                           : TtwPDFEncryption::RandomFileIdentifier(random);
  if (!Encryption.Enabled()) return;
  crypt_ = std::make_unique<TtwPDFEncryption>(Encryption, file_id_, random);
  generated_owner_password_ = crypt_->GeneratedOwnerPassword();
}

void TtwCustomPDFEngine::EncryptStream(TtwExtMemStream& stream, int object) {
  if (crypt_) crypt_->EncryptStream(stream, static_cast<std::uint32_t>(object));
}

std::string TtwCustomPDFEngine::EncryptString(std::string_view text, int object) {
  if (!crypt_) return std::string(text);
  return crypt_->EncryptString(text, static_cast<std::uint32_t>(object));
}

void TtwCustomPDFEngine::WriteEncryptDictionary() {
  if (!crypt_) return;
  encrypt_object_ = AllocateObject();
  // WriteObject does not encrypt, as a reader needs this dictionary before it can decrypt
  // anything.
  WriteObject(encrypt_object_, crypt_->EncryptDictionaryBody());
}

std::unique_ptr<TtwExtMemStream> TtwCustomPDFEngine::EncodeCCITT(const TBitmap& bitmap,
                                                                 TtwOutputImageFormat format) {
  (void)bitmap, (void)format;
  return nullptr;
}

}  // namespace qp
