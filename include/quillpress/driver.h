/*
 * quillpress/driver.h — the entry points of libQuillpressUtils.so as a
 * printer driver (or anything playing its part) calls them.
 *
 * The library exports 24 plain C functions whose symbol names are decimal
 * numbers, e.g. dlsym(handle, "48472635") finds the begin-document entry.
 * Since a C identifier cannot start with a digit, this header gives each
 * entry a readable name and
 *   - a function-pointer type (QP_FN_...) for callers that dlopen the library
 *     and look the number up with dlsym (the usual way), and
 *   - with GCC or Clang, a prototype whose assembler label is the number, so
 *     a program linked against the library may call the readable name.
 *
 * Argument layout (System V calling convention of the platform, no
 * structures, every argument a scalar or a pointer):
 *   Integer          int32_t
 *   Double           double (8-byte IEEE)
 *   Boolean          int32_t; only the low byte counts, non-zero = true
 *   byte/character   int32_t; only the low byte counts
 *   COLORREF         uint32_t, 0x00BBGGRR (red in the low byte); where a
 *                    colour "or -1" is allowed, 0xFFFFFFFF means none
 *   ANSI text        const char*, NUL-terminated bytes in the ANSI code page
 *                    (windows-1252 unless the job says otherwise)
 *   wide text        const char16_t* (C: const uint16_t*), NUL-terminated UTF-16
 *   Reserved         int32_t (or pointer where noted), accepted and ignored
 * A null text pointer is taken as the empty text. Returned texts belong to
 * the library and stay valid until the next call of the same entry or until
 * the library is unloaded; copy them at once.
 *
 * Coordinates of drawing calls are device pixels of the resolution set by
 * QP_SET_DEVICE_SETTINGS, origin at the page's top-left corner, y downwards.
 * Polygon coordinates (FILL_POLY_POLYGON, DRAW_POLY_FIGURE) are 1/16 device
 * pixel (28.4 fixed point).
 *
 * Call order of one job:
 *   create; device settings; job options; begin document (0 = stop, go to
 *   destroy); start document (0 = stop, go to destroy); per page: start page,
 *   then any drawing and state calls; end document; destroy.
 * There is no end-page call: starting a page or ending the document closes
 * the page before it. No entry ever lets a failure escape: a failed job is
 * reported through the results below and the QUILLPRESS_ABORT message.
 *
 * Loading the library announces QUILLPRESS_START and creates the shared block
 * "QUILLPRESS_MAPFILE" (522 bytes: document name at 0, output path at 261,
 * each NUL-terminated ANSI of at most 260 bytes); unloading releases the
 * block and announces QUILLPRESS_STOP.
 */
#ifndef QUILLPRESS_DRIVER_H
#define QUILLPRESS_DRIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
typedef char16_t qp_wchar;
#else
typedef uint16_t qp_wchar;
#endif

typedef uint32_t qp_colorref;

/* The export names. */
#define QP_EXPORT_CREATE "19133222"
#define QP_EXPORT_SET_DEVICE_SETTINGS "48938533"
#define QP_EXPORT_SET_JOB_OPTIONS "33140418"
#define QP_EXPORT_BEGIN_DOCUMENT "48472635"
#define QP_EXPORT_START_DOCUMENT "424742880"
#define QP_EXPORT_START_PAGE "628561969"
#define QP_EXPORT_SET_CLIP_RECT "72923493"
#define QP_EXPORT_SET_FONT "949856644"
#define QP_EXPORT_SET_FONT_STYLE "745301254"
#define QP_EXPORT_TEXT_OUT "769070936"
#define QP_EXPORT_DRAW_LINE "474572674"
#define QP_EXPORT_FILL_RECT "43657329"
#define QP_EXPORT_FILL_POLY_POLYGON "37095960"
#define QP_EXPORT_DRAW_POLY_FIGURE "52966205"
#define QP_EXPORT_DRAW_BITMAP "31009323"
#define QP_EXPORT_STORE_DEVICE_VALUES "322164260"
#define QP_EXPORT_END_DOCUMENT "55312925"
#define QP_EXPORT_DESTROY "30430283"
#define QP_EXPORT_PROFILE_LIST "76329708"
#define QP_EXPORT_FORMAT_LIST "37512504"
#define QP_EXPORT_OUTPUT_FOLDER "75132674"
#define QP_EXPORT_VERSION "22011980"
#define QP_EXPORT_SHOW_PROFILE_SETTINGS "77455288"
#define QP_EXPORT_DELETE_PROFILE "98643943"

/* 19133222: creates the job controller (replacing none that exists). */
typedef void (*QP_FN_CREATE)(void);

/* 48938533: Orientation ("PORTRAIT" or "LANDSCAPE_CC90"), Resolution
 * ("Option1" 300, "Option2" 100, "Option3" 200, "Option4" 600, "Option5" 1200,
 * "Option6" 2400, "Option7" 4800 dpi; anything else 300), PaperSize (form
 * name: "Letter", "A4", "Legal", ...; case-sensitive, anything else Letter). */
typedef void (*QP_FN_SET_DEVICE_SETTINGS)(const char* orientation, const char* resolution,
                                          const char* paper_size);

/* 33140418: each option is true exactly when it equals 1. */
typedef void (*QP_FN_SET_JOB_OPTIONS)(int32_t show_preview, int32_t open_after_creation,
                                      int32_t show_settings);

/* 48472635: 1 = go on, 0 = cancelled or failed (QUILLPRESS_ABORT posted). */
typedef int32_t (*QP_FN_BEGIN_DOCUMENT)(const qp_wchar* document_name);

/* 424742880: non-zero = go on, 0 = failed (QUILLPRESS_ABORT posted). */
typedef int32_t (*QP_FN_START_DOCUMENT)(void);

/* 628561969 */
typedef void (*QP_FN_START_PAGE)(void);

/* 72923493: device pixels. */
typedef void (*QP_FN_SET_CLIP_RECT)(int32_t left, int32_t top, int32_t right, int32_t bottom);

/* 949856644: Charset is a GDI character set in the low byte; Height is the
 * character height in device pixels. */
typedef void (*QP_FN_SET_FONT)(const qp_wchar* face_name, int32_t charset, qp_colorref text_color,
                               qp_colorref back_color, int32_t height);

/* 745301254: 'b'/'B' bold, 'i'/'I' italic, 'u'/'U' underline in the low byte;
 * any other character clears the style. Angle in degrees, counter-clockwise. */
typedef void (*QP_FN_SET_FONT_STYLE)(int32_t bold, int32_t italic, int32_t underline,
                                     int32_t reserved, int32_t angle);

/* 769070936: Text holds Count UTF-16 units, or glyph indices of the current
 * font when GlyphIndices is true. Positions, when not null, holds Count
 * absolute x positions in device pixels, one per character. */
typedef void (*QP_FN_TEXT_OUT)(int32_t x, int32_t y, int32_t reserved1, int32_t reserved2,
                               const qp_wchar* text, const int32_t* positions, int32_t reserved3,
                               int32_t count, int32_t glyph_indices);

/* 474572674 */
typedef void (*QP_FN_DRAW_LINE)(double x1, double y1, double x2, double y2, qp_colorref color,
                                int32_t reserved, int32_t clip);

/* 43657329 */
typedef void (*QP_FN_FILL_RECT)(double left, double top, double right, double bottom,
                                qp_colorref color, int32_t reserved, int32_t clip);

/* 37095960: TotalPoints points in Xs/Ys (1/16 device pixel), PolygonCount
 * counts in Counts. PenColor 0xFFFFFFFF: no outline. Alternate true: even-odd
 * fill, else winding. */
typedef void (*QP_FN_FILL_POLY_POLYGON)(const int32_t* xs, const int32_t* ys,
                                        const int32_t* counts, int32_t total_points,
                                        int32_t polygon_count, qp_colorref fill_color,
                                        qp_colorref pen_color, int32_t reserved1,
                                        int32_t reserved2, int32_t alternate, int32_t reserved3,
                                        int32_t clip);

/* 52966205: Closed false: one open polyline of PointCount points. Closed
 * true: PolygonCount polygons of Counts[k] points, filled when the low byte
 * of Fill is 1, else outlined. */
typedef void (*QP_FN_DRAW_POLY_FIGURE)(const int32_t* xs, const int32_t* ys,
                                       const int32_t* counts, int32_t point_count,
                                       int32_t polygon_count, qp_colorref color,
                                       int32_t reserved1, int32_t closed, int32_t reserved2,
                                       int32_t fill, int32_t clip);

/* 31009323: an uncompressed bottom-up DIB of BitCount 1, 4, 8 or 24 bits per
 * pixel, rows padded to 4 bytes, ImageSize bytes at Bits. Palette holds 2, 16
 * or 256 entries of 4 bytes (red, green, blue, unused) for 1, 4 and 8 bits.
 * Drawn into the target rectangle (device pixels). */
typedef void (*QP_FN_DRAW_BITMAP)(int32_t bit_count, int32_t height, int32_t width,
                                  int32_t image_size, const void* bits, const void* palette,
                                  int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  int32_t reserved);

/* 322164260: kept, never read. */
typedef void (*QP_FN_STORE_DEVICE_VALUES)(int32_t a, int32_t b, int32_t c, int32_t d);

/* 55312925: finishes the last page and writes the output. */
typedef void (*QP_FN_END_DOCUMENT)(void);

/* 30430283 */
typedef void (*QP_FN_DESTROY)(void);

/* 76329708: profile names, each followed by "*", then the two characters
 * backslash and zero. */
typedef const char* (*QP_FN_PROFILE_LIST)(void);

/* 37512504: "PDF*TIFF*PNG*SVG*JPEG*BMP*GIF*EMF*WMF*\0" (backslash, zero). */
typedef const char* (*QP_FN_FORMAT_LIST)(void);

/* 75132674: the output folder offered to the driver: the installation's
 * "Output" folder when it exists and is writable (no trailing '/'), else the
 * temporary folder with a trailing '/'. */
typedef const qp_wchar* (*QP_FN_OUTPUT_FOLDER)(void);

/* 22011980: "Professional*1.2". */
typedef const char* (*QP_FN_VERSION)(void);

/* 77455288: needs a controller. */
typedef void (*QP_FN_SHOW_PROFILE_SETTINGS)(void);

/* 98643943: needs a controller; built-in or unknown names are refused. */
typedef void (*QP_FN_DELETE_PROFILE)(const qp_wchar* profile_name);

#if defined(__GNUC__) && !defined(QP_DRIVER_NO_LABELS)
/* Readable names bound to the numbered symbols (link with -lQuillpressUtils).
 * GCC hands the label to the assembler as written, so a name made of digits
 * needs quotes there; Clang's own assembler quotes it itself. */
#if defined(__clang__)
#define QP_LABEL(n) __asm__(n)
#else
#define QP_LABEL(n) __asm__("\"" n "\"")
#endif
void qp_create(void) QP_LABEL("19133222");
void qp_set_device_settings(const char* orientation, const char* resolution,
                            const char* paper_size) QP_LABEL("48938533");
void qp_set_job_options(int32_t show_preview, int32_t open_after_creation,
                        int32_t show_settings) QP_LABEL("33140418");
int32_t qp_begin_document(const qp_wchar* document_name) QP_LABEL("48472635");
int32_t qp_start_document(void) QP_LABEL("424742880");
void qp_start_page(void) QP_LABEL("628561969");
void qp_set_clip_rect(int32_t left, int32_t top, int32_t right, int32_t bottom)
    QP_LABEL("72923493");
void qp_set_font(const qp_wchar* face_name, int32_t charset, qp_colorref text_color,
                 qp_colorref back_color, int32_t height) QP_LABEL("949856644");
void qp_set_font_style(int32_t bold, int32_t italic, int32_t underline, int32_t reserved,
                       int32_t angle) QP_LABEL("745301254");
void qp_text_out(int32_t x, int32_t y, int32_t reserved1, int32_t reserved2, const qp_wchar* text,
                 const int32_t* positions, int32_t reserved3, int32_t count,
                 int32_t glyph_indices) QP_LABEL("769070936");
void qp_draw_line(double x1, double y1, double x2, double y2, qp_colorref color, int32_t reserved,
                  int32_t clip) QP_LABEL("474572674");
void qp_fill_rect(double left, double top, double right, double bottom, qp_colorref color,
                  int32_t reserved, int32_t clip) QP_LABEL("43657329");
void qp_fill_poly_polygon(const int32_t* xs, const int32_t* ys, const int32_t* counts,
                          int32_t total_points, int32_t polygon_count, qp_colorref fill_color,
                          qp_colorref pen_color, int32_t reserved1, int32_t reserved2,
                          int32_t alternate, int32_t reserved3, int32_t clip)
    QP_LABEL("37095960");
void qp_draw_poly_figure(const int32_t* xs, const int32_t* ys, const int32_t* counts,
                         int32_t point_count, int32_t polygon_count, qp_colorref color,
                         int32_t reserved1, int32_t closed, int32_t reserved2, int32_t fill,
                         int32_t clip) QP_LABEL("52966205");
void qp_draw_bitmap(int32_t bit_count, int32_t height, int32_t width, int32_t image_size,
                    const void* bits, const void* palette, int32_t left, int32_t top,
                    int32_t right, int32_t bottom, int32_t reserved) QP_LABEL("31009323");
void qp_store_device_values(int32_t a, int32_t b, int32_t c, int32_t d) QP_LABEL("322164260");
void qp_end_document(void) QP_LABEL("55312925");
void qp_destroy(void) QP_LABEL("30430283");
const char* qp_profile_list(void) QP_LABEL("76329708");
const char* qp_format_list(void) QP_LABEL("37512504");
const qp_wchar* qp_output_folder(void) QP_LABEL("75132674");
const char* qp_version(void) QP_LABEL("22011980");
void qp_show_profile_settings(void) QP_LABEL("77455288");
void qp_delete_profile(const qp_wchar* profile_name) QP_LABEL("98643943");
#undef QP_LABEL
#endif

#ifdef __cplusplus
}
#endif

#endif /* QUILLPRESS_DRIVER_H */
