#pragma once
// The metafile playback core: record enumeration, the device-context state
// and its saved copies, the object table, transforms, clipping, paths and
// the current position, kept once, as GDI keeps them. Everything that turns
// the played records into output is a PlaybackSink: the document engine's
// item builder, the print command's driver decomposer, the pixel renderer.
// A sink sees each drawing record with the state resolved (the player's
// dc(), to_page(), object(), shape_of()) and never keeps GDI state itself.
//
// Damage inside a well-framed record (a count or offset that leaves the
// record, a handler refusing the record) skips that record with a warning
// and playback goes on; damage to the framing (a size that leaves the file)
// ends the play, with the records before it kept.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/metafile_clip.hpp"
#include "engine/metafile_objects.hpp"
#include "engine/metafile_state.hpp"
#include "engine/metafile_transform.hpp"
#include "platform/error.hpp"
#include "platform/metafile/emf_records.hpp"

namespace qp::mfp {

class MetafilePlayer;

struct PlaybackProblem {
  ErrorKind kind = ErrorKind::damaged;
  std::uint64_t offset = 0;  // of the record in the metafile
  std::uint32_t type = 0;    // the record's type; 0 when it could not be read
  std::string message;       // "offset 120: EMR_POLYLINE16: …"
};

struct PlaybackResult {
  std::size_t records = 0;                           // records read
  std::map<std::uint32_t, std::size_t> unsupported;  // records nothing was made of, by type
  std::map<std::uint32_t, std::size_t> failed;       // records skipped for damage or a limit, by type
  std::vector<PlaybackProblem> problems;             // the first skipped records, with the reason
  std::optional<PlaybackProblem> fatal;              // damage that ended the play early
  bool complete = false;                             // EMR_EOF was reached

  std::size_t skipped() const;
};

class PlaybackSink {
 public:
  virtual ~PlaybackSink() = default;

  // A drawing record, or any record the player does not keep itself
  // (comments among them). In a path, the player has already added the
  // record's figures to path(). Returns false when the sink made nothing of
  // it (counted as unsupported); throws a qp::Error to refuse it (counted as
  // failed, with the message).
  virtual bool draw(MetafilePlayer& player, const platform::emf::Record& record,
                    std::uint32_t type) = 0;
  // BEGINPATH, ENDPATH, CLOSEFIGURE, ABORTPATH, FLATTENPATH, WIDENPATH,
  // FILLPATH, STROKEPATH, STROKEANDFILLPATH and SELECTCLIPPATH, before the
  // player changes its path: path() still holds the figures.
  virtual bool path(MetafilePlayer& player, std::uint32_t type) = 0;
  // The clip changed (a clip record, a clip path, a RestoreDC).
  virtual void clip_changed(MetafilePlayer&) {}
  // The current position was set by MoveTo or a RestoreDC.
  virtual void moved(MetafilePlayer&) {}
  // The end of the played bytes: complete when EMR_EOF was reached.
  virtual void finish(MetafilePlayer&, bool /*complete*/) {}
};

// The figures a drawing record makes, in page pixels.
struct MfpShape {
  std::vector<MfpFigure> figures;
  bool filled = false;     // GDI fills the figures with the brush (and outlines them)
  bool continues = false;  // the first figure starts at the current position
};

class MetafilePlayer {
 public:
  struct Options {
    double scale_x = 1, scale_y = 1;    // page pixels per pixel of the recording device
    double offset_x = 0, offset_y = 0;  // added to every page point
    std::size_t max_logged = 20;        // skipped records logged as warnings, per play
  };

  // Problems kept in PlaybackResult::problems, per play.
  static constexpr std::size_t kMaxProblems = 100;

  // The recording device of a metafile header (its pixels and physical size).
  static MfpDevice device_of(const platform::emf::HeaderRecord& header);

  // Plays the metafile's records into the sink. Never throws for damaged
  // input; exceptions other than the project's own travel up.
  PlaybackResult play(std::span<const std::uint8_t> emf, PlaybackSink& sink, const Options& options);

  // ---- the state, for sinks
  MfpDcState& dc() { return dc_; }
  const MfpDcState& dc() const { return dc_; }
  const platform::emf::HeaderRecord& header() const { return header_; }
  const MfpDevice& device() const { return device_; }
  double scale_x() const { return options_.scale_x; }
  double scale_y() const { return options_.scale_y; }
  // A logical point in page pixels, offset added.
  MfpPoint to_page(double x, double y) const;
  // A point in the recording device's pixels (regions, clip offsets) in page pixels.
  MfpPoint device_to_page(double x, double y) const;
  // The object of a handle: the table's, or the stock object of a handle
  // with the top bit set; nullopt for handles that name nothing.
  std::optional<MfpObject> object(std::uint32_t handle) const;
  bool in_path() const { return in_path_; }
  const std::vector<MfpFigure>& path() const { return path_; }
  // The figures of a shape, line or curve record in page pixels (curves
  // flattened to within tolerance()); nullopt for other records.
  std::optional<MfpShape> shape_of(const platform::emf::Record& record, std::uint32_t type) const;
  double tolerance() const { return 0.25; }

 private:
  void dispatch(const platform::emf::Record& record, std::uint32_t type, PlaybackSink& sink);
  bool keep_state(const platform::emf::Record& record, std::uint32_t type, PlaybackSink& sink);
  bool keep_clip(const platform::emf::Record& record, std::uint32_t type, PlaybackSink& sink);
  bool keep_path(std::uint32_t type, PlaybackSink& sink);
  void add_to_path(const MfpShape& shape);
  std::optional<MfpPoint> position_after(const platform::emf::Record& record, std::uint32_t type) const;
  void select(std::uint32_t handle);
  MfpClipPath logical_rect_path(const platform::emf::RectL& r) const;
  void problem(PlaybackResult& result, ErrorKind kind, std::uint64_t offset, std::uint32_t type,
               const std::string& message);

  Options options_;
  platform::emf::HeaderRecord header_;
  MfpDevice device_;
  MfpDcState dc_;
  MfpSavedStates<MfpDcState> saved_;
  MfpObjectTable objects_;
  bool in_path_ = false;
  std::vector<MfpFigure> path_;
  std::size_t logged_ = 0;
  bool unsupported_ = false;  // the record being played had no effect
};

}  // namespace qp::mfp
