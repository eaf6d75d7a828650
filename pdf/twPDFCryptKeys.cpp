/*
 * Derives the keys and the O, U and P values of the PDF standard security handler. The padded
 * passwords give O; the user password, O, P and the file identifier give the file key; that key
 * gives U and the object keys. A password is checked by deriving the key and comparing the U it
 * produces, and an owner password first yields the user password through O. Revision and key
 * length must match those the file was written with, since both change the derived keys.
 */
#include "pdf/twPDFCryptKeys.hpp"

#include <algorithm>

#include "pdf/twMD5.hpp"
#include "pdf/twRC4.hpp"

namespace qp {

namespace {

using P = TtwUserPermissionsType;

// 50 further MD5 passes over the first n bytes (revision 3 and later).
void Strengthen(TtwMD5Digest& digest, std::size_t n) {
  // Each pass hashes only the first n bytes but replaces all 16, so n affects the result and must
  // be the key length.
  for (int i = 0; i < 50; ++i) digest = TtwMD5::Digest(std::span<const std::uint8_t>(digest.data(), n));
}

// 20 RC4 passes, pass i with every key byte XOR i; ascending to encrypt,
// descending to decrypt.
void TwentyPasses(std::span<const std::uint8_t> key, std::span<std::uint8_t> data, bool decrypt) {
  std::vector<std::uint8_t> k(key.begin(), key.end());
  for (int step = 0; step < 20; ++step) {
    const int i = decrypt ? 19 - step : step;
    // Starts from the original key each time, not from the previous pass: a key byte 0x41 becomes
    // 0x41, 0x40, 0x43 for i = 0, 1, 2.
    for (std::size_t j = 0; j < k.size(); ++j) k[j] = static_cast<std::uint8_t>(key[j] ^ i);
    TtwRC4(k).Crypt(data);
  }
}

}  // namespace

// The result is a prefix of the 16-byte digest, so keyLength must not exceed 16.
std::vector<std::uint8_t> OwnerPasswordKey(const TtwPaddedPassword& owner, int revision, std::size_t keyLength) {
  TtwMD5Digest d = TtwMD5::Digest(owner);
  if (revision >= 3) Strengthen(d, keyLength);
  return {d.begin(), d.begin() + static_cast<std::ptrdiff_t>(keyLength)};
}

TtwKeyEntry ComputeOwnerEntry(const TtwPaddedPassword& owner, const TtwPaddedPassword& user,
                              int revision, std::size_t keyLength) {
  const auto key = OwnerPasswordKey(owner, revision, keyLength);
  TtwKeyEntry O = user;
  if (revision == 2) TtwRC4(key).Crypt(O);
  else TwentyPasses(key, O, false);
  return O;
}

// A wrong owner password is not detected here: it gives other bytes, and the key made from them
// then fails UserEntryMatches.
TtwPaddedPassword RecoverUserPassword(const TtwPaddedPassword& owner, const TtwKeyEntry& O,
                                      int revision, std::size_t keyLength) {
  const auto key = OwnerPasswordKey(owner, revision, keyLength);
  TtwPaddedPassword user = O;
  if (revision == 2) TtwRC4(key).Crypt(user);
  else TwentyPasses(key, user, true);
  return user;
}

std::vector<std::uint8_t> ComputeEncryptionKey(const TtwPaddedPassword& user, const TtwKeyEntry& O,
                                               std::int32_t P, std::span<const std::uint8_t> fileId,
                                               int revision, std::size_t keyLength,
                                               bool encryptMetadata) {
  TtwMD5 md5;
  // The order password, O, P, file identifier is part of the algorithm; swapping any two gives
  // another key.
  md5.Update(user);
  md5.Update(O);
  const auto p = static_cast<std::uint32_t>(P);
  // P goes in low byte first whatever the machine's byte order: -4 becomes FC FF FF FF.
  const std::uint8_t pBytes[4] = {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                  static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 24)};
  md5.Update(pBytes);
  md5.Update(fileId);
  if (revision >= 4 && !encryptMetadata) {
    const std::uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    md5.Update(ff);
  }
  TtwMD5Digest d = md5.Final();
  if (revision >= 3) Strengthen(d, keyLength);
  return {d.begin(), d.begin() + static_cast<std::ptrdiff_t>(keyLength)};
}

TtwKeyEntry ComputeUserEntry(std::span<const std::uint8_t> key, std::span<const std::uint8_t> fileId,
                             int revision) {
  TtwKeyEntry U{};
  if (revision == 2) {
    U = kPasswordPadding;
    TtwRC4(key).Crypt(U);
    return U;
  }
  TtwMD5 md5;
  md5.Update(kPasswordPadding);
  md5.Update(fileId);
  const TtwMD5Digest d = md5.Final();
  std::copy(d.begin(), d.end(), U.begin());
  // Only the digest half is encrypted; the other 16 bytes keep the zeros from the initialisation.
  TwentyPasses(key, std::span(U.data(), 16), false);
  return U;
}

bool UserEntryMatches(const TtwKeyEntry& U, std::span<const std::uint8_t> key,
                      std::span<const std::uint8_t> fileId, int revision) {
  const TtwKeyEntry expected = ComputeUserEntry(key, fileId, revision);
  // From revision 3 on the last 16 bytes of U are arbitrary padding, so comparing them could
  // reject a correct key.
  const std::size_t n = revision == 2 ? 32 : 16;
  return std::equal(U.begin(), U.begin() + static_cast<std::ptrdiff_t>(n), expected.begin());
}

std::vector<std::uint8_t> ObjectKey(std::span<const std::uint8_t> key, std::uint32_t objectNumber,
                                    std::uint32_t generation) {
  TtwMD5 md5;
  md5.Update(key);
  // Low bytes come first: object 258, generation 0 gives 02 01 00 00 00. Higher bytes of both
  // numbers are dropped.
  const std::uint8_t tail[5] = {static_cast<std::uint8_t>(objectNumber), static_cast<std::uint8_t>(objectNumber >> 8),
                                static_cast<std::uint8_t>(objectNumber >> 16), static_cast<std::uint8_t>(generation),
                                static_cast<std::uint8_t>(generation >> 8)};
  md5.Update(tail);
  const TtwMD5Digest d = md5.Final();
  // A 5-byte file key gives a 10-byte object key; a 16-byte one stays at 16, the digest size.
  const std::size_t n = std::min<std::size_t>(key.size() + 5, 16);
  return {d.begin(), d.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::int32_t PermissionsToP(TtwUserPermissions perms, TtwPDFEncryptionLevel level) {
  const bool high = level == TtwPDFEncryptionLevel::el128bit;
  // The base value has the reserved high bits set and the bits added below clear, so each addition
  // sets one bit without a carry. All permissions give 0xFFFFFFFC, which is -4, at either level;
  // print alone at 40 bits gives 0xFFFFFFC4, which is -60.
  std::uint32_t p = high ? 0xFFFFF0C0u : 0xFFFFFFC0u;
  if (perms.Has(P::AllowPrint)) p += 4;
  if (perms.Has(P::AllowModify)) p += 8;
  if (perms.Has(P::AllowCopy)) p += 16;
  if (perms.Has(P::AllowAnnotation)) p += 32;
  if (high) {
    if (perms.Has(P::AllowFormFill)) p += 256;
    if (perms.Has(P::AllowAccessibility)) p += 512;
    if (perms.Has(P::AllowDocAssembly)) p += 1024;
    // High-resolution printing is written only together with plain printing.
    if (perms.Has(P::AllowHighResPrint) && perms.Has(P::AllowPrint)) p += 2048;
  }
  return static_cast<std::int32_t>(p);
}

TtwUserPermissions PermissionsFromP(std::int32_t value, int revision) {
  const auto p = static_cast<std::uint32_t>(value);
  TtwUserPermissions perms = TtwUserPermissions::All();
  auto take = [&](std::uint32_t bit, P type) {
    // Starting from all permissions, a clear bit removes one. For -60 at revision 2, modify, copy
    // and annotation go, while the four permissions tested below stay granted.
    if (!(p & bit)) perms.Exclude(type);
  };
  take(4, P::AllowPrint);
  take(8, P::AllowModify);
  take(16, P::AllowCopy);
  take(32, P::AllowAnnotation);
  if (revision >= 3) {
    take(256, P::AllowFormFill);
    take(512, P::AllowAccessibility);
    take(1024, P::AllowDocAssembly);
    take(2048, P::AllowHighResPrint);
  }
  return perms;
}

}  // namespace qp
