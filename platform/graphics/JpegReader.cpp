#include "JpegReader.h"

#include "CanvasBitmap.h"
#include "PictureOrientation.h"

#include "platform/libraries/SystemLibraries.h"

#include <QIODevice>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

// The coefficient arrays we hand the decoder in place of its own (see
// CoefficientStore below). The decoder only passes pointers to it around.
struct jvirt_barray_control {
    JDIMENSION blocksPerRow;
    JDIMENSION rows;
    std::vector<JBLOCKROW> rowStarts;
};

namespace platform {

namespace {

using Failure = ImageReadOutcome::Failure;

constexpr std::size_t kInputPiece = 64 * 1024;
constexpr std::size_t kBlockBytes = sizeof(JBLOCK);

// Warnings that say pixels were lost: the decoder goes on with grey or
// repeated data, which must not become a picture.
bool isDamage(int code)
{
    switch (code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        return true;
    default:
        return false;
    }
}

// Where the coefficients of a picture that needs them all go. Each
// component's array holds, for every iMCU row, as many block rows as the
// component's vertical sampling factor; those rows (a unit) are placed
// from the canvas's end backwards, each no lower than the end of the
// decoded rows that can be written before it is read (the rows of the iMCU
// rows above it), so that the picture reaches a unit's memory only after
// the decoder has taken the coefficients out of it. Units that do not fit
// so go into memory of their own.
class CoefficientStore {
public:
    std::vector<std::unique_ptr<jvirt_barray_control>> arrays;
    std::unique_ptr<unsigned char, decltype(&std::free)> extra{nullptr, &std::free};

    // False when the memory beside the canvas cannot be had, or would be
    // more than mostExtra bytes (a picture whose colours are not
    // subsampled needs half a canvas more).
    bool place(const jpeg_decompress_struct& cinfo, QImage& canvas, std::size_t mostExtra)
    {
        const int components = cinfo.num_components;
        const bool matches = int(arrays.size()) == components && components > 0;
        const std::uint64_t rowsOfOutput = std::uint64_t(cinfo.max_v_samp_factor) * std::uint64_t(cinfo.min_DCT_scaled_size);
        const JDIMENSION imcuRows = cinfo.total_iMCU_rows;
        std::vector<std::uint64_t> unitBytes(arrays.size());
        bool byUnits = matches;
        for (std::size_t c = 0; c < arrays.size(); ++c) {
            const int v = matches ? cinfo.comp_info[c].v_samp_factor : 1;
            unitBytes[c] = std::uint64_t(v) * arrays[c]->blocksPerRow * kBlockBytes;
            if (!matches || std::uint64_t(v) * imcuRows != arrays[c]->rows)
                byUnits = false;
        }
        // Offsets: in the canvas (below its size) or beside it (from its
        // size on).
        const std::uint64_t canvasBytes = std::uint64_t(canvas.sizeInBytes());
        const std::uint64_t rowBytes = std::uint64_t(canvas.bytesPerLine());
        const std::uint64_t height = std::uint64_t(canvas.height());
        std::vector<std::vector<std::uint64_t>> at(arrays.size());
        std::uint64_t extraBytes = 0;
        std::uint64_t low = canvasBytes;
        if (byUnits) {
            for (std::size_t c = 0; c < arrays.size(); ++c)
                at[c].resize(imcuRows);
            for (JDIMENSION r = imcuRows; r-- > 0;) {
                const std::uint64_t reached = rowBytes * std::min(height, rowsOfOutput * r);
                for (std::size_t c = arrays.size(); c-- > 0;) {
                    const std::uint64_t size = unitBytes[c];
                    const std::uint64_t start = size <= low ? (low - size) & ~std::uint64_t(kBlockBytes - 1) : 0;
                    if (size <= low && start >= reached) {
                        at[c][r] = start;
                        low = start;
                    } else {
                        at[c][r] = canvasBytes + extraBytes;
                        extraBytes += size;
                    }
                }
            }
        } else {
            // Arrays of a shape we do not know: all beside the canvas.
            for (std::size_t c = 0; c < arrays.size(); ++c) {
                at[c].assign(1, canvasBytes + extraBytes);
                extraBytes += std::uint64_t(arrays[c]->rows) * arrays[c]->blocksPerRow * kBlockBytes;
            }
        }
        if (extraBytes > mostExtra)
            return false;
        if (extraBytes > 0) {
            extra.reset(static_cast<unsigned char*>(std::calloc(std::size_t(extraBytes), 1)));
            if (!extra)
                return false;
        }
        unsigned char* const canvasBase = canvas.bits();
        const auto address = [&](std::uint64_t offset) {
            return offset < canvasBytes ? canvasBase + offset : extra.get() + (offset - canvasBytes);
        };
        for (std::size_t c = 0; c < arrays.size(); ++c) {
            jvirt_barray_control& a = *arrays[c];
            const std::uint64_t rowBytesOfArray = std::uint64_t(a.blocksPerRow) * kBlockBytes;
            a.rowStarts.resize(a.rows);
            for (JDIMENSION row = 0; row < a.rows; ++row) {
                std::uint64_t offset = 0;
                if (byUnits) {
                    const JDIMENSION v = JDIMENSION(cinfo.comp_info[c].v_samp_factor);
                    offset = at[c][row / v] + (row % v) * rowBytesOfArray;
                } else {
                    offset = at[c][0] + row * rowBytesOfArray;
                }
                a.rowStarts[row] = reinterpret_cast<JBLOCKROW>(address(offset));
            }
        }
        return true;
    }
};

struct Context {
    jpeg_error_mgr error;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    QIODevice* device;
    unsigned char* buffer;
    QImage* canvas;
    // The rows decoded are placed elsewhere afterwards (the picture is
    // meant to be seen turned): an ordinary bitmap takes them.
    bool storedRowsOnly;
    CoefficientStore* store;
    std::size_t mostExtra;
    // 16 rows of the canvas's width, where the rows go to its memory file
    // (see decode()), or null.
    unsigned char* band;
    std::unique_ptr<unsigned char, decltype(&std::free)> bandStore{nullptr, &std::free};
    bool outOfMemory;
    // The file ended before the picture did.
    bool endOfData;
    // The library's own array methods, for everything that is not ours.
    void (*realize)(j_common_ptr);
};

Context* contextOf(j_common_ptr cinfo) { return static_cast<Context*>(cinfo->client_data); }

[[noreturn]] void stop(j_common_ptr cinfo)
{
    Context* context = contextOf(cinfo);
    (*cinfo->err->format_message)(cinfo, context->message);
    std::longjmp(context->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && isDamage(cinfo->err->msg_code))
        stop(cinfo);
}

void ignoreMessage(j_common_ptr) {}

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo)
{
    Context* context = contextOf(reinterpret_cast<j_common_ptr>(cinfo));
    const qint64 got = context->device->read(reinterpret_cast<char*>(context->buffer), qint64(kInputPiece));
    if (got <= 0) {
        context->endOfData = got == 0;
        ERREXIT(cinfo, JERR_INPUT_EOF);
    }
    cinfo->src->next_input_byte = context->buffer;
    cinfo->src->bytes_in_buffer = std::size_t(got);
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* src = cinfo->src;
    while (count > 0) {
        if (src->bytes_in_buffer == 0)
            fillInput(cinfo);
        const std::size_t piece = std::min(std::size_t(count), src->bytes_in_buffer);
        src->next_input_byte += piece;
        src->bytes_in_buffer -= piece;
        count -= long(piece);
    }
}

void termSource(j_decompress_ptr) {}

void countScans(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > JpegReader::MaximumScans) {
        cinfo->err->msg_code = JERR_NOTIMPL;
        Context* context = contextOf(cinfo);
        std::snprintf(context->message, sizeof context->message, "more than %d scans", JpegReader::MaximumScans);
        std::longjmp(context->jump, 1);
    }
}

jvirt_barray_ptr requestArray(j_common_ptr cinfo, int, boolean, JDIMENSION blocksPerRow, JDIMENSION rows, JDIMENSION)
{
    Context* context = contextOf(cinfo);
    bool kept = false;
    try {
        auto array = std::make_unique<jvirt_barray_control>();
        array->blocksPerRow = blocksPerRow;
        array->rows = rows;
        context->store->arrays.push_back(std::move(array));
        kept = true;
    } catch (const std::bad_alloc&) {
    }
    if (!kept) {
        context->outOfMemory = true;
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    }
    return context->store->arrays.back().get();
}

void realizeArrays(j_common_ptr cinfo)
{
    Context* context = contextOf(cinfo);
    bool placed = true;
    if (!context->store->arrays.empty()) {
        try {
            placed = context->store->place(*reinterpret_cast<j_decompress_ptr>(cinfo), *context->canvas,
                                           context->mostExtra);
        } catch (const std::bad_alloc&) {
            placed = false;
        }
    }
    if (!placed) {
        context->outOfMemory = true;
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    }
    context->realize(cinfo);
}

JBLOCKARRAY accessArray(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION start, JDIMENSION count, boolean)
{
    if (start > array->rows || count > array->rows - start || array->rowStarts.size() != array->rows)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    return array->rowStarts.data() + start;
}

struct Decompressor {
    jpeg_decompress_struct cinfo{};
    bool created = false;
    ~Decompressor()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

// Inverted CMYK (as Adobe's programs write it) to canvas words, in place.
void cmykToCanvas(unsigned char* row, JDIMENSION width)
{
    for (JDIMENSION x = 0; x < width; ++x, row += 4) {
        const unsigned k = row[3];
        const auto scaled = [k](unsigned v) { return static_cast<unsigned char>((v * k + 127) / 255); };
        row[0] = scaled(row[0]);
        row[1] = scaled(row[1]);
        row[2] = scaled(row[2]);
        row[3] = 255;
    }
}

// Runs the decode; everything that jumps back here on an error lives in
// the caller's frame or is plain data.
bool decode(Decompressor& d, Context& context, std::int64_t maximumPixels, Failure& failure)
{
    jpeg_decompress_struct& cinfo = d.cinfo;
    if (setjmp(context.jump))
        return false;
    jpeg_read_header(&cinfo, TRUE);
    if (std::int64_t(cinfo.image_width) * std::int64_t(cinfo.image_height) > maximumPixels) {
        failure = Failure::TooLarge;
        return false;
    }
    switch (cinfo.jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo.out_color_space = JCS_CMYK;
        break;
    default:
        cinfo.out_color_space = JCS_EXT_RGBA;
        break;
    }
    // Smoothing only guesses at coefficients a cut-short progressive file
    // lacks (which is refused anyway), and it would read iMCU rows below
    // the one being decoded.
    cinfo.do_block_smoothing = FALSE;
    *context.canvas = context.storedRowsOnly ? CanvasBitmap::make(int(cinfo.image_width), int(cinfo.image_height))
                                             : CanvasBitmap::makePicture(int(cinfo.image_width), int(cinfo.image_height));
    if (context.canvas->isNull()) {
        failure = Failure::NoMemory;
        return false;
    }
    if (CanvasBitmap::isInFile(*context.canvas)) {
        context.bandStore.reset(static_cast<unsigned char*>(std::malloc(std::size_t(context.canvas->bytesPerLine()) * 16)));
        context.band = context.bandStore.get();
    }
    // Beside the canvas: up to another canvas (a CMYK picture needs that
    // much), and for a small picture what its padded blocks need.
    context.mostExtra = std::max<std::size_t>(std::size_t(context.canvas->sizeInBytes()), std::size_t(64) << 20);
    // Arrays of the library's own kind (none for a plain decode) may take
    // a little; ours are counted apart.
    cinfo.mem->max_memory_to_use = 64L * 1024 * 1024;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != JDIMENSION(context.canvas->width())
        || cinfo.output_height != JDIMENSION(context.canvas->height()) || cinfo.output_components != 4) {
        std::snprintf(context.message, sizeof context.message, "an unexpected output layout");
        return false;
    }
    const qsizetype bytesPerLine = context.canvas->bytesPerLine();
    const bool cmyk = cinfo.out_color_space == JCS_CMYK;
    // A picture decoded in one pass whose pixels live in a memory file is
    // written to the file a band of rows at a time: the band stays in the
    // cache, and the file takes whole pages without the fault and the
    // zeroing of each that writing through the mapping costs. The canvas's
    // bits() is not asked for then: it would count as a write through the
    // mapping, and the picture would keep reading its file shared, to be
    // remapped page table and all when the undo history takes the file
    // over (see CanvasBitmap::writeRows()).
    uchar* const bits = context.store->arrays.empty() && context.band ? context.band : context.canvas->bits();
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
        const qsizetype top = bits == context.band ? 0 : qsizetype(first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = bits + (top + qsizetype(i)) * bytesPerLine;
        JDIMENSION got = 0;
        while (got < count) {
            const JDIMENSION more = jpeg_read_scanlines(&cinfo, rows + got, count - got);
            if (more == 0) {
                std::snprintf(context.message, sizeof context.message, "the data ends early");
                return false;
            }
            got += more;
        }
        if (cmyk)
            for (JDIMENSION i = 0; i < got; ++i)
                cmykToCanvas(rows[i], cinfo.output_width);
        if (bits == context.band
            && !CanvasBitmap::writeRows(*context.canvas, int(first), int(got), context.band, bytesPerLine)) {
            std::snprintf(context.message, sizeof context.message, "the picture's memory cannot be written");
            context.outOfMemory = true;
            return false;
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// Decodes the rows as they are stored. Kept apart from the turning so that
// nothing the caller still needs lives across the decoder's longjmp.
ImageReadOutcome readStored(QIODevice* source, std::int64_t maximumPixels, bool storedRowsOnly)
{
    QString loadError;
    if (!systemlibraries::jpeg().load(&loadError))
        return ImageReadOutcome::failed(Failure::Unsupported, loadError);
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kInputPiece]);
    auto context = std::unique_ptr<Context>(new (std::nothrow) Context{});
    auto store = std::unique_ptr<CoefficientStore>(new (std::nothrow) CoefficientStore);
    if (!buffer || !context || !store)
        return ImageReadOutcome::failed(Failure::NoMemory);
    QImage canvas;
    context->device = source;
    context->buffer = buffer.get();
    context->canvas = &canvas;
    context->storedRowsOnly = storedRowsOnly;
    context->store = store.get();

    Decompressor d;
    d.cinfo.err = jpeg_std_error(&context->error);
    context->error.error_exit = stop;
    context->error.emit_message = emitMessage;
    context->error.output_message = ignoreMessage;
    if (setjmp(context->jump))
        return ImageReadOutcome::failed(Failure::NoMemory);
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.cinfo.client_data = context.get();
    context->source.init_source = initSource;
    context->source.fill_input_buffer = fillInput;
    context->source.skip_input_data = skipInput;
    context->source.resync_to_restart = jpeg_resync_to_restart;
    context->source.term_source = termSource;
    d.cinfo.src = &context->source;
    context->progress.progress_monitor = countScans;
    d.cinfo.progress = &context->progress;
    // Coefficient arrays come from us (see CoefficientStore).
    context->realize = d.cinfo.mem->realize_virt_arrays;
    d.cinfo.mem->request_virt_barray = requestArray;
    d.cinfo.mem->realize_virt_arrays = realizeArrays;
    d.cinfo.mem->access_virt_barray = accessArray;

    Failure failure = Failure::Damaged;
    if (decode(d, *context, maximumPixels, failure)) {
        d.created = false;
        jpeg_destroy_decompress(&d.cinfo);
        return ImageReadOutcome::read(std::move(canvas));
    }
    if (failure == Failure::Damaged && context->outOfMemory)
        failure = Failure::NoMemory;
    // Nothing walks a JPEG's scans before it decodes: the decoder is what
    // finds a file cut short.
    if (failure == Failure::Damaged && context->endOfData)
        failure = Failure::CutShort;
    if (failure != Failure::Damaged)
        return ImageReadOutcome::failed(failure);
    return ImageReadOutcome::failed(Failure::Damaged, QString::fromLatin1(context->message));
}

} // namespace

ImageReadOutcome JpegReader::read(QIODevice* source, std::int64_t maximumPixels, int orientation)
{
    if (!PictureOrientation::isKnown(orientation))
        orientation = PictureOrientation::Upright;
    ImageReadOutcome stored = readStored(source, maximumPixels, orientation != PictureOrientation::Upright);
    if (orientation == PictureOrientation::Upright || !stored.ok())
        return stored;
    const QImage& canvas = stored.image;
    QImage shown = CanvasBitmap::makePicture(PictureOrientation::shownSize(canvas.size(), orientation));
    if (shown.isNull() || !PictureOrientation::place(canvas, orientation, shown))
        return ImageReadOutcome::failed(Failure::NoMemory);
    return ImageReadOutcome::read(std::move(shown));
}

} // namespace platform
