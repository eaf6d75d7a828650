#pragma once
// The encryption settings that the PDF writer and the PDF reader expose as
// `Encryption`. Passwords are UTF-8 text; they are never logged.
//
// After a file is opened with its user password only, the settings are
// locked: every setter then raises EEncryptionSettingsLocked and the owner
// password reads as empty, so a file saved later keeps the permissions it
// had under an owner password the user does not know.
#include <cstdint>
#include <initializer_list>
#include <string>

namespace qp {

enum class TtwPDFEncryptionLevel : std::uint8_t {
  el40bit,   // 5-byte key, revision 2
  el128bit,  // 16-byte key, revision 3
};

// Bits 0 to 7 of the permission byte, in this order.
enum class TtwUserPermissionsType : std::uint8_t {
  AllowCopy, AllowModify, AllowPrint, AllowAnnotation,
  AllowFormFill, AllowAccessibility, AllowDocAssembly, AllowHighResPrint
};

// A set of TtwUserPermissionsType held as one byte.
class TtwUserPermissions {
 public:
  constexpr TtwUserPermissions() = default;
  constexpr TtwUserPermissions(std::initializer_list<TtwUserPermissionsType> items) {
    for (const auto t : items) Include(t);
  }
  static constexpr TtwUserPermissions All() { return FromByte(0xFF); }
  static constexpr TtwUserPermissions FromByte(std::uint8_t bits) {
    TtwUserPermissions p;
    p.bits_ = bits;
    return p;
  }

  constexpr std::uint8_t Byte() const { return bits_; }
  constexpr bool Has(TtwUserPermissionsType t) const { return (bits_ >> static_cast<int>(t)) & 1; }
  constexpr void Include(TtwUserPermissionsType t) { bits_ = static_cast<std::uint8_t>(bits_ | (1u << static_cast<int>(t))); }
  constexpr void Exclude(TtwUserPermissionsType t) { bits_ = static_cast<std::uint8_t>(bits_ & ~(1u << static_cast<int>(t))); }
  constexpr bool operator==(const TtwUserPermissions&) const = default;

 private:
  std::uint8_t bits_ = 0;
};

class TtwPDFEncryptionSettings {
 public:
  bool Enabled() const { return enabled_; }
  TtwPDFEncryptionLevel Level() const { return level_; }
  // Empty while changes are locked.
  std::string OwnerPassword() const { return changesAllowed_ ? ownerPassword_ : std::string(); }
  const std::string& UserPassword() const { return userPassword_; }
  TtwUserPermissions UserPermissions() const { return userPermissions_; }

  void SetEnabled(bool value);
  void SetLevel(TtwPDFEncryptionLevel value);
  void SetOwnerPassword(std::string value);
  void SetUserPassword(std::string value);
  void SetUserPermissions(TtwUserPermissions value);

  bool ChangesAllowed() const { return changesAllowed_; }
  // Locks the settings for the rest of this object's life.
  void LockChanges() { changesAllowed_ = false; }

  // The owner password even while locked: for the writer that saves a file
  // opened with its user password under the owner password generated then.
  const std::string& EffectiveOwnerPassword() const { return ownerPassword_; }

 private:
  friend class TtwPDFDecrypt;
  void CheckChangesAllowed() const;

  bool enabled_ = false;
  TtwPDFEncryptionLevel level_ = TtwPDFEncryptionLevel::el128bit;
  std::string ownerPassword_;
  std::string userPassword_;
  TtwUserPermissions userPermissions_ = TtwUserPermissions::All();
  bool changesAllowed_ = true;
};

}  // namespace qp
