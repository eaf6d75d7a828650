#pragma once
// The key computations of the PDF standard security handler, revisions 2
// to 4 (RC4): the encryption key, the O and U entries, the object keys and
// the P value. `revision` is 2, 3 or 4; `keyLength` is in bytes (5 to 16;
// revision 2 uses 5).
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "pdf/twPDFCryptPassword.hpp"
#include "pdf/twPDFEncryptionSettings.hpp"

namespace qp {

using TtwKeyEntry = std::array<std::uint8_t, 32>;  // an O or U value

// The RC4 key that encrypts O, from the padded owner password.
std::vector<std::uint8_t> OwnerPasswordKey(const TtwPaddedPassword& owner, int revision, std::size_t keyLength);

// O: the padded user password encrypted with the owner key (20 passes with
// the key XOR i from revision 3 on).
TtwKeyEntry ComputeOwnerEntry(const TtwPaddedPassword& owner, const TtwPaddedPassword& user,
                              int revision, std::size_t keyLength);

// The padded user password recovered from O with the owner key.
TtwPaddedPassword RecoverUserPassword(const TtwPaddedPassword& owner, const TtwKeyEntry& O,
                                      int revision, std::size_t keyLength);

// The file's encryption key.
std::vector<std::uint8_t> ComputeEncryptionKey(const TtwPaddedPassword& user, const TtwKeyEntry& O,
                                               std::int32_t P, std::span<const std::uint8_t> fileId,
                                               int revision, std::size_t keyLength,
                                               bool encryptMetadata = true);

// U: revision 2 the padding string under the key; from revision 3 on
// MD5(padding, file identifier) under 20 passes, then 16 zero bytes.
TtwKeyEntry ComputeUserEntry(std::span<const std::uint8_t> key, std::span<const std::uint8_t> fileId,
                             int revision);
// Whether U matches the key (all 32 bytes for revision 2, the first 16 after).
bool UserEntryMatches(const TtwKeyEntry& U, std::span<const std::uint8_t> key,
                      std::span<const std::uint8_t> fileId, int revision);

// The RC4 key of one object: MD5 of the key, three bytes of the object
// number and two of the generation, cut to min(n + 5, 16) bytes.
std::vector<std::uint8_t> ObjectKey(std::span<const std::uint8_t> key, std::uint32_t objectNumber,
                                    std::uint32_t generation);

// P: the permission flags as the file writes them (revision 2 for 40 bits).
std::int32_t PermissionsToP(TtwUserPermissions permissions, TtwPDFEncryptionLevel level);
// The permissions a P value grants; bits that the level does not know
// leave their permission set.
TtwUserPermissions PermissionsFromP(std::int32_t P, int revision);

}  // namespace qp
