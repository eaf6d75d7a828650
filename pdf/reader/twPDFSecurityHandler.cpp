/*
 * Turns an encryption dictionary and a password into a file key, then uses that key to decrypt and
 * encrypt strings and streams. The constructor validates the dictionary and fixes the methods and
 * key length, so the later steps can slice the stored entries without checking their sizes again.
 * Authenticate must succeed next, as it fills the key and the owner flag that the other methods
 * share. After that each string or stream call picks its method, derives a key for the object
 * number and generation where the method needs one, and runs RC4 or AES-CBC. Streams pass an extra
 * test that can leave them unencrypted.
 */
#include "pdf/reader/twPDFSecurityHandler.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <memory>

#include "pdf/twMD5.hpp"
#include "pdf/twPDFCryptErrors.hpp"
#include "pdf/twPDFCryptKeys.hpp"
#include "pdf/twPDFCryptPassword.hpp"
#include "pdf/twRC4.hpp"

namespace qp {

namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// AES-CBC without padding of whole blocks; iv may be null (all zero).
std::string AesCbc(bool encrypt, std::span<const std::uint8_t> key, const std::uint8_t* iv, std::string_view in) {
  // A 32-byte key selects AES-256 and any other size AES-128, which reads 16 key bytes.
  const EVP_CIPHER* cipher = key.size() == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  static const std::uint8_t zero[16] = {};
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv ? iv : zero, encrypt ? 1 : 0) != 1)
    throw EPDFCryptError("AES: the cipher cannot be set up", ErrorKind::internal);
  // With padding off OpenSSL neither adds nor strips bytes, and input that is not a multiple of 16
  // fails in the final call. Decrypt and Encrypt handle the padding themselves.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // One spare block leaves room for what the cipher calls may write; the resize below cuts the
  // result to the bytes produced.
  std::string out(in.size() + 16, '\0');
  int n1 = 0, n2 = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1)
    throw EPDFCryptError("AES: encrypted data of a wrong length");
  out.resize(static_cast<std::size_t>(n1 + n2));
  return out;
}

// The buffer fits the longest digest, SHA-512; the result has bits / 8 bytes, such as 48 for
// SHA-384.
std::string Sha(int bits, std::string_view data) {
  unsigned char md[64];
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  if (bits == 256) SHA256(p, data.size(), md);
  else if (bits == 384) SHA384(p, data.size(), md);
  else SHA512(p, data.size(), md);
  return std::string(reinterpret_cast<char*>(md), static_cast<std::size_t>(bits / 8));
}

// The password hash of revisions 5 (SHA-256) and 6 (the iterated hash).
std::string Hash2B(int revision, std::string_view password, std::string_view salt, std::string_view udata) {
  // For an owner check udata is the 48-byte user entry, for a user check it is empty. The same
  // function serves password validation and the key that unwraps the file key; only the salt
  // differs.
  std::string K = Sha(256, std::string(password) + std::string(salt) + std::string(udata));
  if (revision == 5) return K;
  for (int i = 0;; ++i) {
    std::string block = std::string(password) + K + std::string(udata);
    std::string K1;
    K1.reserve(block.size() * 64);
    // Sixty-four copies make the length a multiple of 64, so the unpadded AES call gets whole
    // blocks whatever the password length.
    for (int j = 0; j < 64; ++j) K1 += block;
    // The first 16 bytes of K are the AES key and the next 16 the IV; K has at least 32 bytes
    // since SHA-256 is the shortest hash used.
    const auto* k = reinterpret_cast<const std::uint8_t*>(K.data());
    const std::string E = AesCbc(true, std::span<const std::uint8_t>(k, 16), k + 16, K1);
    int sum = 0;
    // The sum stands in for the first 16 bytes read as one big number modulo 3: 256 leaves
    // remainder 1, so each byte counts with weight 1.
    for (int j = 0; j < 16; ++j) sum += static_cast<unsigned char>(E[static_cast<std::size_t>(j)]);
    const int bits = sum % 3 == 0 ? 256 : sum % 3 == 1 ? 384 : 512;
    K = Sha(bits, E);
    // At least 64 rounds run. In the 64th, i is 63 and the last byte must be at most 32; the limit
    // then grows by one per round, so the loop ends by i = 286, where any byte value passes.
    if (i >= 63 && static_cast<unsigned char>(E.back()) <= i + 1 - 32) break;
  }
  // The last round may leave 48 or 64 bytes, of which the first 32 count.
  return K.substr(0, 32);
}

// Needs at least 32 bytes in s, which the constructor guarantees for /O and /U.
TtwKeyEntry Entry32(const std::string& s) {
  TtwKeyEntry e{};
  std::copy_n(reinterpret_cast<const std::uint8_t*>(s.data()), 32, e.begin());
  return e;
}

// Gives the byte forms to try for revisions 2 to 4: the PDFDocEncoding form if the password
// converts, then the bytes as given unless they are the same.
std::vector<std::string> LegacyCandidates(std::string_view password) {
  std::vector<std::string> out;
  if (auto doc = Utf8ToPDFDocEncoding(password)) out.push_back(*doc);
  if (out.empty() || out.front() != password) out.emplace_back(password);
  return out;
}

// A missing entry or one of another type gives an empty string, which the constructor's length
// checks reject where the entry is required.
std::string StringEntry(const TtwPDFDictObject& d, std::string_view key) {
  auto* s = AsString(d.Find(key));
  return s ? s->Bytes : std::string();
}

}  // namespace

TtwPDFSecurityHandler::TtwPDFSecurityHandler(const TtwPDFDictObject& e, std::string fileId)
    : fileId_(std::move(fileId)) {
  auto* filter = AsName(e.Find("/Filter"));
  if (!filter || filter->Text != "/Standard")
    throw EUnsupportedEncryption("Unsupported security handler (" +
                                 (filter ? std::string(filter->Value()) : std::string("none")) + ")");
  // These defaults stay when an optional entry is absent or not a number: version 0 and a 40-bit
  // key.
  std::int64_t v = 0, r = 0, p = 0, len = 40;
  AsInteger(e.Find("/V"), v);
  if (!AsInteger(e.Find("/R"), r)) throw EPDFFileCorruptedError("encryption dictionary without /R");
  if (!AsInteger(e.Find("/P"), p)) throw EPDFFileCorruptedError("encryption dictionary without /P");
  AsInteger(e.Find("/Length"), len);
  V_ = static_cast<int>(v);
  R_ = static_cast<int>(r);
  // Goes through uint32 so that both spellings of the flags agree: 4294967292 and -4 both become
  // -4.
  P_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(p));
  if (auto* em = e.Find("/EncryptMetadata"); em && em->Kind() == TtwPDFObjectKind::Boolean)
    encryptMetadata_ = static_cast<TtwPDFBooleanObject*>(em)->Value;
  O_ = StringEntry(e, "/O");
  U_ = StringEntry(e, "/U");
  OE_ = StringEntry(e, "/OE");
  UE_ = StringEntry(e, "/UE");
  switch (V_) {
    // The key is 5 bytes whatever /Length says, and both methods keep their RC4 defaults, as they
    // do for version 2.
    case 0:
    case 1:
      keyLength_ = 5;
      break;
    case 2:
      if (len < 40 || len > 128 || len % 8 != 0)
        throw EUnsupportedEncryption("Unsupported encryption key length (" + std::to_string(len) + ")");
      keyLength_ = static_cast<std::size_t>(len / 8);
      break;
    case 4:
    case 5:
      stmF_ = MethodOf(e, "/StmF");
      strF_ = MethodOf(e, "/StrF");
      keyLength_ = V_ == 5 ? 32 : 16;
      // AESV3 uses the file key directly as a 32-byte key, while version 4 has at most 16 bytes.
      if (V_ == 4 && (stmF_ == TtwPDFCipherMethod::AESV3 || strF_ == TtwPDFCipherMethod::AESV3))
        throw EUnsupportedEncryption("AES-256 crypt filter with encryption version 4");
      if (V_ == 4 && (stmF_ == TtwPDFCipherMethod::RC4 || strF_ == TtwPDFCipherMethod::RC4)) {
        // A V2 crypt filter's /Length, in bits (or bytes, as some writers put it).
        std::int64_t cl = 128;
        if (auto* cf = AsDict(e.Find("/CF")))
          for (const auto& [k, val] : cf->Entries)
            if (auto* d = AsDict(val.get())) AsInteger(d->Find("/Length"), cl);
        // Values up to 16 are taken as bytes: 16 becomes 128 bits and 5 becomes 40, while a value
        // of 40 or more is already in bits.
        if (cl <= 16) cl *= 8;
        if (cl < 40 || cl > 128 || cl % 8 != 0)
          throw EUnsupportedEncryption("Unsupported encryption key length (" + std::to_string(cl) + ")");
        keyLength_ = static_cast<std::size_t>(cl / 8);
      }
      break;
    default:
      throw EUnsupportedEncryption("Unsupported encryption version (" + std::to_string(V_) + ")");
  }
  // Accepts only matching pairs of version and revision, since the revision later selects the
  // password algorithm and the version has set the key length.
  const bool rOk = (V_ <= 2 && (R_ == 2 || R_ == 3)) || (V_ == 4 && (R_ == 3 || R_ == 4)) ||
                   (V_ == 5 && (R_ == 5 || R_ == 6));
  if (!rOk) throw EUnsupportedEncryption("Unsupported encryption revision (" + std::to_string(R_) + ")");
  // Revision 2 works with 40-bit keys, so a longer /Length accepted for version 2 is overridden.
  if (R_ == 2) keyLength_ = 5;
  // From revision 5 on, /O and /U hold a 32-byte hash, an 8-byte validation salt and an 8-byte key
  // salt, 48 in all; before that they are 32 bytes.
  const std::size_t need = R_ >= 5 ? 48 : 32;
  if (O_.size() < need || U_.size() < need)
    throw EPDFFileCorruptedError("encryption dictionary with short /O or /U");
  if (R_ >= 5 && (OE_.size() < 32 || UE_.size() < 32))
    throw EPDFFileCorruptedError("encryption dictionary with short /OE or /UE");
}

// Resolves /StmF or /StrF to a method. An absent entry means no encryption, but a name that /CF
// does not define is an error. Name text and dictionary keys both carry the slash, so the name can
// be looked up as it is.
TtwPDFCipherMethod TtwPDFSecurityHandler::MethodOf(const TtwPDFDictObject& e, std::string_view key) const {
  auto* name = AsName(e.Find(key));
  if (!name || name->Text == "/Identity") return TtwPDFCipherMethod::Identity;
  auto* cf = AsDict(e.Find("/CF"));
  auto* filter = cf ? AsDict(cf->Find(name->Text)) : nullptr;
  if (!filter) throw EPDFFileCorruptedError("crypt filter " + name->Text + " is not defined");
  auto* cfm = AsName(filter->Find("/CFM"));
  const std::string m = cfm ? std::string(cfm->Value()) : "None";
  if (m == "None") return TtwPDFCipherMethod::Identity;
  if (m == "V2") return TtwPDFCipherMethod::RC4;
  if (m == "AESV2") return TtwPDFCipherMethod::AESV2;
  if (m == "AESV3") return TtwPDFCipherMethod::AESV3;
  throw EUnsupportedEncryption("Unsupported crypt filter method (" + m + ")");
}

// Clears the earlier result first, so a failed attempt also ends an earlier successful one.
bool TtwPDFSecurityHandler::Authenticate(std::string_view password) {
  key_.clear();
  owner_ = false;
  return R_ >= 5 ? AuthenticateAES256(password) : AuthenticateLegacy(password);
}

bool TtwPDFSecurityHandler::AuthenticateLegacy(std::string_view password) {
  const TtwKeyEntry O = Entry32(O_), U = Entry32(U_);
  const auto* id = reinterpret_cast<const std::uint8_t*>(fileId_.data());
  const std::span<const std::uint8_t> fileId(id, fileId_.size());
  // A candidate is proved by computing the file key from it and checking that key against /U; key_
  // is set only on a match.
  auto tryUser = [&](const TtwPaddedPassword& user) {
    auto key = ComputeEncryptionKey(user, O, P_, fileId, R_, keyLength_, encryptMetadata_);
    if (!UserEntryMatches(U, key, fileId, R_)) return false;
    key_ = std::move(key);
    return true;
  };
  // An owner password is not compared directly: it recovers the user password from /O, which then
  // has to pass the user test. Owner comes first so that a password serving as both gives full
  // rights.
  for (const auto& bytes : LegacyCandidates(password))
    if (tryUser(RecoverUserPassword(PadPassword(bytes), O, R_, keyLength_))) return owner_ = true;
  for (const auto& bytes : LegacyCandidates(password))
    if (tryUser(PadPassword(bytes))) return true;
  return false;
}

bool TtwPDFSecurityHandler::AuthenticateAES256(std::string_view password) {
  // Only the first 127 bytes of the password count in revisions 5 and 6.
  const std::string pw(password.substr(0, 127));
  const std::string_view O(O_), U(U_);
  // Entries longer than 48 bytes are accepted, but only the first 48 of /U go into the owner
  // hashes.
  const std::string u48(U.substr(0, 48));
  // Decrypts the wrapped file key with AES-256, a zero IV and no padding; 32 bytes in give the
  // 32-byte file key.
  auto unwrap = [&](const std::string& intermediate, const std::string& wrapped) {
    const auto* k = reinterpret_cast<const std::uint8_t*>(intermediate.data());
    const std::string key = AesCbc(false, std::span<const std::uint8_t>(k, 32), nullptr, wrapped.substr(0, 32));
    key_.assign(key.begin(), key.end());
  };
  // Bytes 32 to 39 salt the check against the stored hash; bytes 40 to 47 salt a second hash that
  // unwraps /OE. Mixing up the two salts would yield a wrong file key without any error here.
  if (Hash2B(R_, pw, O.substr(32, 8), u48) == O.substr(0, 32)) {
    unwrap(Hash2B(R_, pw, O.substr(40, 8), u48), OE_);
    return owner_ = true;
  }
  // Same scheme for the user password, with no udata and with /UE as the wrapped key.
  if (Hash2B(R_, pw, U.substr(32, 8), "") == U.substr(0, 32)) {
    unwrap(Hash2B(R_, pw, U.substr(40, 8), ""), UE_);
    return true;
  }
  return false;
}

TtwUserPermissions TtwPDFSecurityHandler::Permissions() const {
  if (owner_) return TtwUserPermissions::All();
  // Revisions 3 to 6 share one reading of the flags; revision 2 has its own.
  return PermissionsFromP(P_, R_ >= 3 ? 3 : 2);
}

// Value 8 is the Modify flag and 1024 the Assemble flag. With P = -44 the first is clear and the
// second set, so revision 3 allows it and revision 2 does not.
bool TtwPDFSecurityHandler::MayAssemble() const {
  if (owner_) return true;
  const auto bits = static_cast<std::uint32_t>(P_);
  if (R_ == 2) return (bits & 8u) != 0;
  return (bits & 8u) != 0 || (bits & 1024u) != 0;
}

std::string TtwPDFSecurityHandler::Describe() const {
  // Streams decide the description; the string method shows only when streams are not encrypted.
  const TtwPDFCipherMethod m = stmF_ != TtwPDFCipherMethod::Identity ? stmF_ : strF_;
  switch (m) {
    case TtwPDFCipherMethod::AESV2: return "AES-128";
    case TtwPDFCipherMethod::AESV3: return "AES-256";
    case TtwPDFCipherMethod::RC4: return "RC4 " + std::to_string(keyLength_ * 8) + "-bit";
    default: return "identity (no cipher)";
  }
}

// Cross-reference streams are never encrypted, and metadata streams are left plain when
// /EncryptMetadata is false. Reading and writing both ask here, so they treat a stream the same
// way.
bool TtwPDFSecurityHandler::StreamUsesIdentity(const TtwPDFDictObject& dict) const {
  if (!encryptMetadata_ && HasName(&dict, "/Type", "/Metadata")) return true;
  if (HasName(&dict, "/Type", "/XRef")) return true;
  // A /Crypt filter names its own crypt filter; only /Identity is supported.
  auto isCrypt = [](TtwPDFObject* o) { auto* n = AsName(o); return n && n->Text == "/Crypt"; };
  TtwPDFObject* f = dict.Find("/Filter");
  bool crypt = isCrypt(f);
  // In a filter array only the first entry is looked at.
  if (auto* a = AsArray(f); a && a->Count() && isCrypt(a->Get(0))) crypt = true;
  return crypt;
}

std::vector<std::uint8_t> TtwPDFSecurityHandler::ObjectKeyFor(TtwPDFCipherMethod m, std::uint32_t n,
                                                              std::uint16_t g) const {
  // AES-256 has no key per object; number and generation play no part.
  if (m == TtwPDFCipherMethod::AESV3) return key_;
  if (m == TtwPDFCipherMethod::RC4) return ObjectKey(key_, n, g);
  std::string buf(key_.begin(), key_.end());
  // Adds the low three bytes of the object number and two of the generation, lowest first, then
  // the AES salt: object 258, generation 0 gives 02 01 00 00 00. Any change here makes AES-128
  // data unreadable.
  const char extra[9] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                         static_cast<char>((n >> 16) & 0xFF), static_cast<char>(g & 0xFF),
                         static_cast<char>((g >> 8) & 0xFF), 's', 'A', 'l', 'T'};
  buf.append(extra, 9);
  const TtwMD5Digest d = TtwMD5::Digest(std::string_view(buf));
  // The key is five bytes longer than the file key, but at most 16: a 16-byte file key would give
  // 21 and is cut to 16.
  return std::vector<std::uint8_t>(d.begin(), d.begin() + static_cast<long>(std::min<std::size_t>(key_.size() + 5, 16)));
}

std::string TtwPDFSecurityHandler::Decrypt(TtwPDFCipherMethod m, std::string_view bytes, std::uint32_t n,
                                           std::uint16_t g) const {
  // Empty data is returned before the key check, as there is no IV to read.
  if (m == TtwPDFCipherMethod::Identity || bytes.empty()) return std::string(bytes);
  if (key_.empty()) throw EPDFCryptError("the file's key is not known", ErrorKind::internal);
  const auto key = ObjectKeyFor(m, n, g);
  if (m == TtwPDFCipherMethod::RC4) return TtwRC4::Crypt(key, bytes);
  // AES: a 16-byte IV, then whole blocks padded as PKCS #7. Damaged data
  // that is not block-sized yields what its whole blocks hold.
  if (bytes.size() < 32) return std::string();
  // Rounds down to whole blocks after the IV: 50 bytes leave 34, of which 32 are decrypted and 2
  // ignored. At least one block is left here, so out.back() below is valid.
  const std::size_t whole = (bytes.size() - 16) / 16 * 16;
  std::string out = AesCbc(false, key, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.substr(16, whole));
  const auto pad = static_cast<unsigned char>(out.back());
  // A last byte outside 1 to 16 is not taken as padding, and the data is then returned uncut.
  if (pad >= 1 && pad <= 16 && pad <= out.size()) out.resize(out.size() - pad);
  return out;
}

std::string TtwPDFSecurityHandler::Encrypt(TtwPDFCipherMethod m, std::string_view bytes, std::uint32_t n,
                                           std::uint16_t g, const TtwRandomBytes& random) const {
  if (m == TtwPDFCipherMethod::Identity) return std::string(bytes);
  const auto key = ObjectKeyFor(m, n, g);
  if (m == TtwPDFCipherMethod::RC4) return TtwRC4::Crypt(key, bytes);
  // Each AES call draws a new IV, so equal texts under the same key do not give equal output.
  std::uint8_t iv[16];
  random(iv);
  std::string padded(bytes);
  // Padding is always added, 1 to 16 bytes: 20 bytes get 12, and 16 bytes get a whole extra block,
  // so Decrypt can tell padding from data.
  const std::size_t pad = 16 - padded.size() % 16;
  padded.append(pad, static_cast<char>(pad));
  // The IV goes in front, where Decrypt expects it.
  return std::string(reinterpret_cast<char*>(iv), 16) + AesCbc(true, key, iv, padded);
}

// Number and generation must be those of the indirect object that holds the string, as they enter
// the RC4 and AES-128 keys.
std::string TtwPDFSecurityHandler::DecryptString(std::string_view bytes, std::uint32_t n, std::uint16_t g) const {
  return Decrypt(strF_, bytes, n, g);
}

std::string TtwPDFSecurityHandler::DecryptStream(std::string_view bytes, const TtwPDFDictObject& dict,
                                                 std::uint32_t n, std::uint16_t g) const {
  return StreamUsesIdentity(dict) ? std::string(bytes) : Decrypt(stmF_, bytes, n, g);
}

// When an object is saved under a new number, pass the new one, since a reader derives the key
// from the number it finds in the file.
std::string TtwPDFSecurityHandler::EncryptString(std::string_view bytes, std::uint32_t n, std::uint16_t g,
                                                 const TtwRandomBytes& random) const {
  return Encrypt(strF_, bytes, n, g, random);
}

// The dictionary must be the one written with the stream, because its /Type and /Filter tell a
// reader whether the data is encrypted.
std::string TtwPDFSecurityHandler::EncryptStream(std::string_view bytes, const TtwPDFDictObject& dict,
                                                 std::uint32_t n, std::uint16_t g,
                                                 const TtwRandomBytes& random) const {
  return StreamUsesIdentity(dict) ? std::string(bytes) : Encrypt(stmF_, bytes, n, g, random);
}

}  // namespace qp
