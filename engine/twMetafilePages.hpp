#pragma once
// The pages of an input file as enhanced metafiles with their page size:
// an EMF is one page the size of its picture frame, an EMF spool file one
// page per recorded EMF, a Windows metafile one page once converted to EMF.
// StartMetafilePage/PlayMetafilePage put such a page into any document
// engine, so the loop that turns files into documents does not depend on
// the output format.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qp {

class TtwCustomDocumentEngine;

enum class TtwMetafileKind : std::uint8_t { mkUnknown, mkEMF, mkWMF, mkSpool };

struct TtwMetafilePage {
  std::vector<std::uint8_t> Emf;  // a complete enhanced metafile
  // Page size in screen pixels (kScreenPPI), from the picture frame.
  double WidthPx = 0, HeightPx = 0;
  // Page pixels per pixel of the recording device.
  double DeviceScaleX = 1, DeviceScaleY = 1;
  // The frame's top-left corner in page pixels: played at minus this, so
  // the frame's corner becomes the page's corner.
  double OriginXPx = 0, OriginYPx = 0;
};

struct TtwMetafilePages {
  TtwMetafileKind Kind = TtwMetafileKind::mkUnknown;
  std::vector<TtwMetafilePage> Pages;
  // Damage after which some pages could still be read.
  std::vector<std::string> Warnings;
  // Why the file gives no page at all; empty when Pages is usable.
  std::string Error;
  bool ok() const { return Error.empty() && !Pages.empty(); }
};

// Windows metafile to EMF; throws std::exception with the reason on failure.
using TtwWmfConverter = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)>;

// Largest page side: 200 inches, the limit PDF readers accept.
inline constexpr double kMaxPageSidePx = 200.0 * 96.0;

// The pages of the bytes of an EMF, an EMF spool file or (with a converter)
// a WMF. Never throws for damaged input.
TtwMetafilePages ReadMetafilePages(std::span<const std::uint8_t> bytes,
                                   const TtwWmfConverter& wmf_to_emf = nullptr);

// One page from the bytes of an EMF: false with the reason when its header
// is unreadable or it has neither a usable frame nor usable bounds. A page
// larger than kMaxPageSidePx is cut to it (warning set).
bool MakeMetafilePage(std::vector<std::uint8_t> emf, TtwMetafilePage& page, std::string& error,
                      std::string& warning);

// Sets the engine's page size to the page's and begins the document (first
// page) or a new page. BeginDoc's exceptions pass through.
void StartMetafilePage(TtwCustomDocumentEngine& engine, const TtwMetafilePage& page);

// Plays the page's records into the engine's current page. Returns false
// with the reason when the records ended in damage; the items made before
// the damage stay on the page.
bool PlayMetafilePage(TtwCustomDocumentEngine& engine, const TtwMetafilePage& page, std::string& error);

}  // namespace qp
