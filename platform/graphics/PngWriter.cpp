#include "PngWriter.h"

#include "CanvasBitmap.h"

#include "platform/foundation/Processors.h"

#include <QImage>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace platform {

namespace {

// How the data is deflated. A picture with transparency keeps the level
// and strategy PNG writers use unless told otherwise, so its files are as
// small as they always were. An opaque one, written as RGB (rows a quarter
// shorter than RGBA), is deflated a piece of rows at a time with the
// default matcher at a fast level: on grainy pictures (photographs, noise)
// the usual level costs three times the time for a file a few hundredths
// smaller, and it is what the user waits for. A piece that comes out small
// (a drawing: long runs, flat areas) is deflated a second way too, with
// run-length matching at the fastest level, which on such data costs
// little and makes smaller files than the slowest level does; the smaller
// result is kept. Pieces are independent, so each may take either.
struct Deflation {
    int level;
    int strategy;
    // The second byte of the zlib header, whose level field and check bits
    // go with the level.
    std::uint8_t headerFlags;
    // The second way, tried beside the first when set (level > 0) and the
    // first made at most this share of the data.
    int alternativeLevel = 0;
    int alternativeStrategy = Z_DEFAULT_STRATEGY;
    double alternativeBelow = 0;
};
constexpr Deflation TransparentDeflation{6, Z_FILTERED, 0x9c};
constexpr Deflation OpaqueDeflation{3, Z_DEFAULT_STRATEGY, 0x5e, 1, Z_RLE, 0.25};
constexpr std::size_t Window = 32768;
constexpr int MostThreads = 8;

bool failPngWrite(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

void putBigEndian(std::uint8_t* at, std::uint32_t value)
{
    at[0] = std::uint8_t(value >> 24);
    at[1] = std::uint8_t(value >> 16);
    at[2] = std::uint8_t(value >> 8);
    at[3] = std::uint8_t(value);
}

bool everyPixelOpaque(const QImage& canvas, const std::function<void(int from, int to)>& rowsRead)
{
    constexpr int Band = 64;
    const std::uint32_t alpha = CanvasBitmap::pack(0, 0, 0, 255);
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(canvas.constScanLine(y));
        std::uint32_t all = alpha;
        for (int x = 0; x < canvas.width(); ++x)
            all &= row[x];
        if (all != alpha)
            return false;
        if (rowsRead && (y + 1) % Band == 0)
            rowsRead(y + 1 - Band, y + 1);
    }
    if (rowsRead)
        rowsRead(canvas.height() / Band * Band, canvas.height());
    return true;
}

inline std::uint32_t cost(std::uint8_t residual)
{
    return residual < 128 ? residual : 256u - residual;
}

inline std::uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return std::uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// One filtered row: its filter type, then its bytes. The filter whose
// residuals, read as signed bytes, sum to the least wins; ties go to the
// simpler filter. prev is the row above (zeros for the first row).
void filterRow(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, int bpp, std::uint8_t* out)
{
    const std::size_t lead = std::min<std::size_t>(std::size_t(bpp), n);
    std::array<std::uint32_t, 5> sums{};
    {
        std::uint32_t none = 0, sub = 0, up = 0, average = 0, pa = 0;
        for (std::size_t i = 0; i < lead; ++i) {
            none += cost(cur[i]);
            sub += cost(cur[i]);
            up += cost(std::uint8_t(cur[i] - prev[i]));
            average += cost(std::uint8_t(cur[i] - (prev[i] >> 1)));
            pa += cost(std::uint8_t(cur[i] - prev[i]));
        }
        for (std::size_t i = lead; i < n; ++i) {
            none += cost(cur[i]);
            sub += cost(std::uint8_t(cur[i] - cur[i - bpp]));
            up += cost(std::uint8_t(cur[i] - prev[i]));
            average += cost(std::uint8_t(cur[i] - ((cur[i - bpp] + prev[i]) >> 1)));
            pa += cost(std::uint8_t(cur[i] - paeth(cur[i - bpp], prev[i], prev[i - bpp])));
        }
        sums = {none, sub, up, average, pa};
    }
    const int type = int(std::min_element(sums.begin(), sums.end()) - sums.begin());
    out[0] = std::uint8_t(type);
    std::uint8_t* o = out + 1;
    switch (type) {
    case 0:
        std::memcpy(o, cur, n);
        break;
    case 1:
        for (std::size_t i = 0; i < lead; ++i)
            o[i] = cur[i];
        for (std::size_t i = lead; i < n; ++i)
            o[i] = std::uint8_t(cur[i] - cur[i - bpp]);
        break;
    case 2:
        for (std::size_t i = 0; i < n; ++i)
            o[i] = std::uint8_t(cur[i] - prev[i]);
        break;
    case 3:
        for (std::size_t i = 0; i < lead; ++i)
            o[i] = std::uint8_t(cur[i] - (prev[i] >> 1));
        for (std::size_t i = lead; i < n; ++i)
            o[i] = std::uint8_t(cur[i] - ((cur[i - bpp] + prev[i]) >> 1));
        break;
    default:
        for (std::size_t i = 0; i < lead; ++i)
            o[i] = std::uint8_t(cur[i] - prev[i]);
        for (std::size_t i = lead; i < n; ++i)
            o[i] = std::uint8_t(cur[i] - paeth(cur[i - bpp], prev[i], prev[i - bpp]));
        break;
    }
}

// The rows of the picture as the PNG's image data: straight samples, each
// row filtered against the one above.
class RowSource {
public:
    RowSource(const QImage& canvas, int channels)
        : m_canvas(canvas), m_channels(channels), m_rowBytes(std::size_t(canvas.width()) * std::size_t(channels))
    {
    }
    std::size_t rowBytes() const { return m_rowBytes; }
    std::size_t filteredBytes() const { return m_rowBytes + 1; }

    // Rows [from, to), filtered, into out (filteredBytes() each). above
    // and current are scratch rows of rowBytes().
    void filtered(int from, int to, std::uint8_t* out, std::vector<std::uint8_t>& above,
                  std::vector<std::uint8_t>& current) const
    {
        if (from > 0)
            straight(from - 1, above.data());
        else
            std::fill(above.begin(), above.end(), std::uint8_t(0));
        for (int y = from; y < to; ++y) {
            straight(y, current.data());
            filterRow(current.data(), above.data(), m_rowBytes, m_channels, out);
            out += filteredBytes();
            above.swap(current);
        }
    }

private:
    void straight(int y, std::uint8_t* out) const
    {
        PngWriter::straightRow(reinterpret_cast<const std::uint32_t*>(m_canvas.constScanLine(y)), m_canvas.width(),
                               m_channels, out);
    }

    const QImage& m_canvas;
    int m_channels;
    std::size_t m_rowBytes;
};

// What one piece of rows deflates to, with the checksum of its data.
struct Piece {
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 1;
    std::size_t length = 0;
    bool done = false;
};

// Deflates pieces of rows with one stream, reset for each (two where the
// deflation has a second way: the smaller result is kept).
class PieceDeflater {
public:
    PieceDeflater(const RowSource& rows, const Deflation& deflation, int rowsPerPiece, int height)
        : m_rows(rows), m_rowsPerPiece(rowsPerPiece), m_height(height)
    {
        m_alternativeBelow = deflation.alternativeBelow;
        m_ready = m_main.init(deflation.level, deflation.strategy)
            && (deflation.alternativeLevel <= 0 || m_alternative.init(deflation.alternativeLevel, deflation.alternativeStrategy));
    }
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    // False when out of memory.
    bool deflatePiece(int index, Piece& piece)
    {
        if (!m_ready)
            return false;
        m_above.resize(m_rows.rowBytes());
        m_current.resize(m_rows.rowBytes());
        const int from = index * m_rowsPerPiece;
        const int to = std::min(m_height, from + m_rowsPerPiece);
        const std::size_t filteredRow = m_rows.filteredBytes();

        // The stream so far ends with the rows above this piece; their
        // last window of bytes lets this piece refer back as one stream
        // would.
        const std::uint8_t* dictionary = nullptr;
        std::size_t dictionaryBytes = 0;
        if (from > 0) {
            const int back = int(std::min<std::size_t>(std::size_t(from), (Window + filteredRow - 1) / filteredRow));
            m_data.resize(std::size_t(back) * filteredRow);
            m_rows.filtered(from - back, from, m_data.data(), m_above, m_current);
            dictionaryBytes = std::min(Window, m_data.size());
            m_dictionary.assign(m_data.end() - std::ptrdiff_t(dictionaryBytes), m_data.end());
            dictionary = m_dictionary.data();
        }
        m_data.resize(std::size_t(to - from) * filteredRow);
        m_rows.filtered(from, to, m_data.data(), m_above, m_current);
        piece.length = m_data.size();
        piece.adler = std::uint32_t(adler32_z(adler32(0, nullptr, 0), m_data.data(), m_data.size()));

        const bool last = to == m_height;
        if (!m_main.deflate(m_data, dictionary, dictionaryBytes, last, piece.deflated))
            return false;
        if (m_alternative.ready() && double(piece.deflated.size()) <= m_alternativeBelow * double(m_data.size())) {
            if (!m_alternative.deflate(m_data, dictionary, dictionaryBytes, last, m_other))
                return false;
            if (m_other.size() < piece.deflated.size())
                piece.deflated.swap(m_other);
        }
        return true;
    }

    bool ready() const { return m_ready; }

private:
    class Stream {
    public:
        Stream() { std::memset(&m_stream, 0, sizeof m_stream); }
        ~Stream()
        {
            if (m_ready)
                deflateEnd(&m_stream);
        }
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;

        bool init(int level, int strategy)
        {
            m_ready = deflateInit2(&m_stream, level, Z_DEFLATED, -15, 8, strategy) == Z_OK;
            return m_ready;
        }
        bool ready() const { return m_ready; }

        // data deflated into out: raw deflate blocks that end on a byte
        // (a sync flush), or the end of the stream when last.
        bool deflate(const std::vector<std::uint8_t>& data, const std::uint8_t* dictionary, std::size_t dictionaryBytes,
                     bool last, std::vector<std::uint8_t>& out)
        {
            if (!m_ready || deflateReset(&m_stream) != Z_OK)
                return false;
            if (dictionary && deflateSetDictionary(&m_stream, dictionary, uInt(dictionaryBytes)) != Z_OK)
                return false;
            out.resize(deflateBound(&m_stream, uLong(data.size())) + 16);
            m_stream.next_in = const_cast<std::uint8_t*>(data.data());
            m_stream.avail_in = uInt(data.size());
            std::size_t produced = 0;
            for (;;) {
                m_stream.next_out = out.data() + produced;
                m_stream.avail_out = uInt(out.size() - produced);
                const int status = ::deflate(&m_stream, last ? Z_FINISH : Z_SYNC_FLUSH);
                produced = out.size() - m_stream.avail_out;
                if (status == Z_STREAM_END || (!last && status == Z_OK && m_stream.avail_out > 0))
                    break;
                if (status != Z_OK && status != Z_BUF_ERROR)
                    return false;
                out.resize(out.size() * 2);
            }
            out.resize(produced);
            return true;
        }

    private:
        z_stream m_stream;
        bool m_ready = false;
    };

    const RowSource& m_rows;
    int m_rowsPerPiece;
    int m_height;
    Stream m_main;
    Stream m_alternative;
    double m_alternativeBelow = 0;
    bool m_ready = false;
    std::vector<std::uint8_t> m_data;
    std::vector<std::uint8_t> m_dictionary;
    std::vector<std::uint8_t> m_other;
    std::vector<std::uint8_t> m_above;
    std::vector<std::uint8_t> m_current;
};

class ChunkWriter {
public:
    explicit ChunkWriter(const PngWriter::Sink& sink) : m_sink(sink) {}

    // A chunk whose data is the given parts, one after the other.
    bool write(const char type[4], std::initializer_list<std::pair<const std::uint8_t*, std::size_t>> parts)
    {
        std::size_t length = 0;
        for (const auto& part : parts)
            length += part.second;
        if (length > 0x7fffffffu)
            return false;
        std::uint8_t head[8];
        putBigEndian(head, std::uint32_t(length));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(0, head + 4, 4);
        if (!m_sink(reinterpret_cast<const char*>(head), 8))
            return false;
        for (const auto& part : parts) {
            if (part.second == 0)
                continue;
            crc = crc32_z(crc, part.first, part.second);
            if (!m_sink(reinterpret_cast<const char*>(part.first), part.second))
                return false;
        }
        std::uint8_t tail[4];
        putBigEndian(tail, std::uint32_t(crc));
        return m_sink(reinterpret_cast<const char*>(tail), 4);
    }

private:
    const PngWriter::Sink& m_sink;
};

} // namespace

void PngWriter::straightRow(const std::uint32_t* canvas, int width, int channels, std::uint8_t* out)
{
    const auto* in = reinterpret_cast<const std::uint8_t*>(canvas);
    if (channels == 3) {
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
        return;
    }
    // The toolkit's own conversion: its rounding (which differs from the
    // plain formula for some pairs, and may follow the processor) gives the
    // samples the program always wrote, and premultiplies back exactly.
    const QImage premultiplied(in, width, 1, QImage::Format_RGBA8888_Premultiplied);
    const QImage straight = premultiplied.convertToFormat(QImage::Format_RGBA8888);
    if (straight.isNull())
        throw std::bad_alloc();
    std::memcpy(out, straight.constBits(), std::size_t(width) * 4);
}

bool PngWriter::write(const QImage& canvas, const Options& options, const Sink& sink, QString* error)
{
    if (!CanvasBitmap::isCanvas(canvas))
        return failPngWrite(error, QStringLiteral("There is no picture to write."));
    const QString noMemory = QStringLiteral("There is not enough memory to write the picture.");
    const QString refused = QStringLiteral("The picture could not be written.");
    try {
        const int width = canvas.width();
        const int height = canvas.height();
        const int channels = everyPixelOpaque(canvas, options.rowsRead) ? 3 : 4;
        const RowSource rows(canvas, channels);
        const Deflation& deflation = channels == 3 ? OpaqueDeflation : TransparentDeflation;

        ChunkWriter chunks(sink);
        static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        if (!sink(reinterpret_cast<const char*>(signature), 8))
            return failPngWrite(error, refused);
        std::uint8_t header[13];
        putBigEndian(header, std::uint32_t(width));
        putBigEndian(header + 4, std::uint32_t(height));
        header[8] = 8;                       // bits a sample
        header[9] = channels == 4 ? 6 : 2;   // RGBA or RGB
        header[10] = header[11] = header[12] = 0; // deflate, adaptive filters, not interlaced
        if (!chunks.write("IHDR", {{header, sizeof header}}))
            return failPngWrite(error, refused);
        if (options.dotsPerMeter > 0) {
            std::uint8_t resolution[9];
            putBigEndian(resolution, std::uint32_t(options.dotsPerMeter));
            putBigEndian(resolution + 4, std::uint32_t(options.dotsPerMeter));
            resolution[8] = 1; // per metre
            if (!chunks.write("pHYs", {{resolution, sizeof resolution}}))
                return failPngWrite(error, refused);
        }

        const std::size_t filteredRow = rows.filteredBytes();
        const int rowsPerPiece =
            int(std::clamp<std::size_t>((std::max<std::size_t>(options.pieceBytes, 1) + filteredRow - 1) / filteredRow,
                                        1, std::size_t(height)));
        const int pieceCount = (height + rowsPerPiece - 1) / rowsPerPiece;
        int threads = options.threads > 0 ? options.threads : std::min(MostThreads, Processors::available());
        threads = std::min(threads, pieceCount);

        // zlib's header: deflate with a 32 KiB window, and the level.
        const std::uint8_t zlibHeader[2] = {0x78, deflation.headerFlags};
        std::uint32_t adler = std::uint32_t(adler32(0, nullptr, 0));
        // A piece reads the row its first row is filtered against and the
        // rows whose bytes make its dictionary, above its own.
        const int rowsReadAbove = int((Window + filteredRow - 1) / filteredRow) + 1;
        const auto writePiece = [&](int index, const Piece& piece) {
            adler = std::uint32_t(adler32_combine(adler, piece.adler, z_off_t(piece.length)));
            std::uint8_t check[4];
            putBigEndian(check, adler);
            const bool first = index == 0;
            const bool last = index == pieceCount - 1;
            if (!chunks.write("IDAT", {{zlibHeader, first ? sizeof zlibHeader : 0},
                                       {piece.deflated.data(), piece.deflated.size()},
                                       {check, last ? sizeof check : 0}}))
                return false;
            // Pieces are taken in order: none still to come reads above the
            // next one's rows.
            if (options.rowsRead)
                options.rowsRead(std::max(0, index * rowsPerPiece - rowsReadAbove),
                                 last ? height : std::max(0, (index + 1) * rowsPerPiece - rowsReadAbove));
            return true;
        };

        if (threads <= 1) {
            PieceDeflater deflater(rows, deflation, rowsPerPiece, height);
            Piece piece;
            for (int index = 0; index < pieceCount; ++index) {
                if (!deflater.deflatePiece(index, piece))
                    return failPngWrite(error, noMemory);
                if (!writePiece(index, piece))
                    return failPngWrite(error, refused);
            }
        } else {
            // Workers take pieces in order; this thread writes them in
            // order. At most `ahead` pieces are made before they are
            // written, which bounds the memory.
            const int ahead = threads * 2;
            std::vector<Piece> pieces(static_cast<std::size_t>(ahead));
            std::mutex mutex;
            std::condition_variable changed;
            int next = 0;
            int written = 0;
            bool failed = false;
            bool outOfMemory = false;
            const auto work = [&] {
                try {
                    PieceDeflater deflater(rows, deflation, rowsPerPiece, height);
                    Piece piece;
                    for (;;) {
                        int index;
                        {
                            std::unique_lock lock(mutex);
                            changed.wait(lock, [&] { return failed || next >= pieceCount || next < written + ahead; });
                            if (failed || next >= pieceCount)
                                return;
                            index = next++;
                        }
                        const bool ok = deflater.deflatePiece(index, piece);
                        std::lock_guard lock(mutex);
                        if (!ok) {
                            failed = outOfMemory = true;
                        } else {
                            std::swap(pieces[std::size_t(index % ahead)], piece);
                            pieces[std::size_t(index % ahead)].done = true;
                        }
                        changed.notify_all();
                    }
                } catch (...) {
                    std::lock_guard lock(mutex);
                    failed = outOfMemory = true;
                    changed.notify_all();
                }
            };
            std::vector<std::thread> workers;
            workers.reserve(std::size_t(threads));
            const auto stopAll = [&] {
                {
                    std::lock_guard lock(mutex);
                    failed = true;
                }
                changed.notify_all();
                for (auto& worker : workers)
                    worker.join();
            };
            try {
                for (int i = 0; i < threads; ++i)
                    workers.emplace_back(work);
            } catch (...) {
                stopAll();
                return failPngWrite(error, noMemory);
            }
            bool refusedWrite = false;
            try {
                for (int index = 0; index < pieceCount; ++index) {
                    Piece* piece;
                    {
                        std::unique_lock lock(mutex);
                        changed.wait(lock, [&] { return failed || pieces[std::size_t(index % ahead)].done; });
                        if (failed)
                            break;
                        piece = &pieces[std::size_t(index % ahead)];
                    }
                    // Workers do not touch a done slot until it is handed back.
                    if (!writePiece(index, *piece)) {
                        refusedWrite = true;
                        break;
                    }
                    std::lock_guard lock(mutex);
                    piece->done = false;
                    ++written;
                    changed.notify_all();
                }
            } catch (...) {
                // The sink ran out of memory: the workers end before the
                // pieces they read go away.
                stopAll();
                return failPngWrite(error, noMemory);
            }
            const bool noMemoryFailure = [&] {
                std::lock_guard lock(mutex);
                return outOfMemory;
            }();
            stopAll();
            if (refusedWrite)
                return failPngWrite(error, refused);
            if (noMemoryFailure || written != pieceCount)
                return failPngWrite(error, noMemory);
        }
        if (!chunks.write("IEND", {}))
            return failPngWrite(error, refused);
        return true;
    } catch (const std::bad_alloc&) {
        return failPngWrite(error, noMemory);
    }
}

} // namespace platform
