#pragma once
// The PDF standard security handler in one include.
#include "pdf/twMD5.hpp"
#include "pdf/twPDFCryptErrors.hpp"
#include "pdf/twPDFCryptKeys.hpp"
#include "pdf/twPDFCryptPassword.hpp"
#include "pdf/twPDFCryptRandom.hpp"
#include "pdf/twPDFDecrypt.hpp"
#include "pdf/twPDFEncryption.hpp"
#include "pdf/twPDFEncryptionSettings.hpp"
#include "pdf/twRC4.hpp"
