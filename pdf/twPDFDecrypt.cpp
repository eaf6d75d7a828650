/*
 * Checks a password against the entries of an encryption dictionary and then decrypts strings and
 * streams with the key found. The setters prepare the inputs of the key computation, so they must
 * run before Authenticate, which tries the password in the owner role and then in the user role.
 * Both roles end in CheckUser, where a match stores the key.
 */
#include "pdf/twPDFDecrypt.hpp"

#include <vector>

#include "pdf/twPDFCryptErrors.hpp"
#include "pdf/twPDFCryptText.hpp"

namespace qp {

namespace {

bool AllHex(std::string_view s) {
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

TtwKeyEntry KeyEntry(std::string_view text, const char* message) {
  if (text.empty()) throw EPDFCryptError(message);
  const auto bytes = StringTokenBytes(text);
  if (!bytes || bytes->size() < 32) throw EPDFCryptError(message);
  TtwKeyEntry entry;
  for (std::size_t i = 0; i < 32; ++i) entry[i] = static_cast<std::uint8_t>((*bytes)[i]);
  return entry;
}

// The password bytes to try: PDFDocEncoding first, then the bytes as typed.
std::vector<std::string> PasswordCandidates(std::string_view password) {
  std::vector<std::string> out;
  if (auto doc = Utf8ToPDFDocEncoding(password)) out.push_back(*doc);
  // Plain ASCII encodes to itself and is tried once. A typed é gives the byte E9 first and then
  // its UTF-8 bytes C3 A9, which match files whose key was made from the UTF-8 form.
  if (out.empty() || out.front() != password) out.emplace_back(password);
  return out;
}

}  // namespace

TtwPDFDecrypt::TtwPDFDecrypt(TtwRandomBytes random) : random_(std::move(random)) {}

void TtwPDFDecrypt::SetFileId(std::string_view text) {
  if (text.size() >= 2 && (text.front() == '<' || text.front() == '(')) {
    const auto bytes = StringTokenBytes(text);
    if (!bytes || bytes->empty()) throw EPDFCryptError("Invalid FileId.");
    SetFileIdBytes(*bytes);
  } else if (text.size() == 32 && AllHex(text)) {
    SetFileIdBytes(*HexDecode(text));
  } else if (!text.empty() && text.size() <= 31) {
    SetFileIdBytes(text);
  } else {
    throw EPDFCryptError("Invalid FileId.");
  }
}

void TtwPDFDecrypt::SetFileIdBytes(std::string_view bytes) { fileId_.assign(bytes.begin(), bytes.end()); }

void TtwPDFDecrypt::SetO(std::string_view text) { O_ = KeyEntry(text, "Invalid Owner Key."); }

void TtwPDFDecrypt::SetU(std::string_view text) { U_ = KeyEntry(text, "Invalid User Key."); }

// Going through uint32_t accepts both spellings of P: 4294967292 and -4 are stored as -4.
void TtwPDFDecrypt::SetP(std::int64_t P) { P_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(P)); }

void TtwPDFDecrypt::SetMethod(const TtwPDFEncryptionMethod& m) {
  if (m.Filter != "Standard")
    throw EUnsupportedEncryption("Unsupported security handler (" + m.Filter + ")");
  std::size_t keyLength = 5;
  identity_ = false;
  switch (m.V) {
    case 0:
    case 1:
      keyLength = 5;
      break;
    case 2:
      keyLength = static_cast<std::size_t>(m.LengthBits / 8);
      if (m.LengthBits % 8 != 0 || m.LengthBits < 40 || m.LengthBits > 128)
        throw EUnsupportedEncryption("Unsupported encryption key length (" + std::to_string(m.LengthBits) + ")");
      break;
    case 4:
      if (m.CryptFilterMethod == "AESV2" || m.CryptFilterMethod == "AESV3")
        throw EUnsupportedEncryption("AES encryption is not supported");
      // identity_ makes decryption hand the data back unchanged; Authenticate still checks the
      // password.
      if (m.CryptFilterMethod == "None" || m.CryptFilterMethod == "Identity") identity_ = true;
      else if (m.CryptFilterMethod != "V2")
        throw EUnsupportedEncryption("Unsupported crypt filter (" + m.CryptFilterMethod + ")");
      keyLength = 16;
      break;
    default:
      throw EUnsupportedEncryption(m.V == 5 ? std::string("AES encryption is not supported")
                                            : "Unsupported encryption version (" + std::to_string(m.V) + ")");
  }
  if (m.R < 2 || m.R > 4)
    throw EUnsupportedEncryption(m.R >= 5 ? std::string("AES encryption is not supported")
                                          : "Unsupported encryption revision (" + std::to_string(m.R) + ")");
  // The revision, key length and metadata flag are assigned after the checks above, so a refused
  // method leaves these three as they were.
  revision_ = m.R;
  // Revision 2 works with 5-byte keys whatever length was given, so V 2 with 128 bits and R 2
  // still ends at 5.
  keyLength_ = m.R == 2 ? 5 : keyLength;
  encryptMetadata_ = m.EncryptMetadata;
}

// Derives the key from a padded user password and accepts it if it fits U_. key_ changes only on a
// match, so a failed try leaves the empty key set by Authenticate.
bool TtwPDFDecrypt::CheckUser(const TtwPaddedPassword& user) {
  auto key = ComputeEncryptionKey(user, O_, P_, fileId_, revision_, keyLength_, encryptMetadata_);
  if (!UserEntryMatches(U_, key, fileId_, revision_)) return false;
  key_ = std::move(key);
  return true;
}

// The owner role goes first, so a password valid in both roles grants owner rights. The settings'
// fields are written directly, past the setters' lock check, so settings that are already locked
// can be filled in too. A wrong password leaves them untouched.
bool TtwPDFDecrypt::Authenticate(TtwPDFEncryptionSettings& settings, std::string_view password) {
  ownerAuthenticated_ = false;
  key_.clear();
  const auto level = keyLength_ == 5 ? TtwPDFEncryptionLevel::el40bit : TtwPDFEncryptionLevel::el128bit;
  const TtwUserPermissions perms = PermissionsFromP(P_, revision_);
  for (const std::string& bytes : PasswordCandidates(password)) {
    const TtwPaddedPassword padded = PadPassword(bytes);
    // An owner password is not compared directly: it recovers a candidate user password from O_,
    // and a wrong one yields bytes that fail in CheckUser.
    const TtwPaddedPassword user = RecoverUserPassword(padded, O_, revision_, keyLength_);
    if (CheckUser(user)) {
      ownerAuthenticated_ = true;
      permissions_ = perms;
      settings.enabled_ = true;
      settings.ownerPassword_ = std::string(password);
      settings.userPassword_ = PDFDocEncodingToUtf8(UnpadPassword(user));
      settings.userPermissions_ = perms;
      settings.level_ = level;
      return true;
    }
  }
  for (const std::string& bytes : PasswordCandidates(password)) {
    if (CheckUser(PadPassword(bytes))) {
      permissions_ = perms;
      settings.enabled_ = true;
      settings.userPassword_ = std::string(password);
      // The typed password proved no owner rights, so a random one takes that place for later
      // saving. LockChanges hides it from OwnerPassword(), while EffectiveOwnerPassword() still
      // returns it.
      settings.ownerPassword_ = GeneratePassword(random_);
      settings.userPermissions_ = perms;
      settings.level_ = level;
      settings.LockChanges();
      return true;
    }
  }
  return false;
}

std::string TtwPDFDecrypt::DecryptString(std::string_view text, std::uint32_t objectNumber,
                                         std::uint32_t generation) const {
  if (identity_) return std::string(text);
  return CryptString(text, objectNumber, generation);
}

void TtwPDFDecrypt::DecryptStream(TtwExtMemStream& stream, std::uint32_t objectNumber,
                                  std::uint32_t generation) const {
  if (!identity_) CryptStream(stream, objectNumber, generation);
}

}  // namespace qp
