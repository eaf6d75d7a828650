/*
 * Stores encryption options behind a lock: the setters call CheckChangesAllowed before they
 * assign, so a call on locked settings throws and leaves the old value in place. LockChanges
 * clears changesAllowed_, and no method sets it again.
 */
#include "pdf/twPDFEncryptionSettings.hpp"

#include "pdf/twPDFCryptErrors.hpp"

namespace qp {

void TtwPDFEncryptionSettings::CheckChangesAllowed() const {
  if (!changesAllowed_) throw EEncryptionSettingsLocked();
}

void TtwPDFEncryptionSettings::SetEnabled(bool value) {
  CheckChangesAllowed();
  enabled_ = value;
}

void TtwPDFEncryptionSettings::SetLevel(TtwPDFEncryptionLevel value) {
  CheckChangesAllowed();
  level_ = value;
}

void TtwPDFEncryptionSettings::SetOwnerPassword(std::string value) {
  CheckChangesAllowed();
  ownerPassword_ = std::move(value);
}

void TtwPDFEncryptionSettings::SetUserPassword(std::string value) {
  CheckChangesAllowed();
  userPassword_ = std::move(value);
}

void TtwPDFEncryptionSettings::SetUserPermissions(TtwUserPermissions value) {
  CheckChangesAllowed();
  userPermissions_ = value;
}

}  // namespace qp
