// JPEG files written here with libjpeg in every layout the reader meets
// (baseline and progressive; grey, subsampled and full colour, CMYK; odd
// sizes), each read back and compared with the toolkit's own decode of the
// same file; the cost of a progressive picture beside its canvas; and the
// files the reader must refuse.
#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/JpegReader.h"
#include "SamePixels.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

using platform::CanvasBitmap;
using platform::ImageDecoder;

namespace {

struct Layout {
    const char* name;
    int width;
    int height;
    int components; // 1 grey, 3 colour, 4 CMYK
    int hSampling;  // of the first component; the others take 1
    int vSampling;
    bool progressive;
    int scans = 0; // when set, a progression of this many scans (at least 10)
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

// A picture with detail in every channel.
std::vector<unsigned char> samples(const Layout& l)
{
    std::vector<unsigned char> s(std::size_t(l.width) * l.height * l.components);
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x)
            for (int c = 0; c < l.components; ++c)
                s[(std::size_t(y) * l.width + x) * l.components + c] =
                    static_cast<unsigned char>((x * (7 + c * 3) + y * (5 + c) + ((x ^ y) & 8) * 9) & 0xFF);
    return s;
}

// A progression of about count scans: the DC coefficients of all
// components, then for each component its AC coefficients one band at a
// time, the last band taking the rest, so that every coefficient is sent.
void setManyScans(jpeg_compress_struct& cinfo, int count, std::vector<jpeg_scan_info>& scans)
{
    const int components = cinfo.num_components;
    const int bands = std::min(63, (count - 1 + components - 1) / components);
    scans.clear();
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c)
        dc.component_index[c] = c;
    scans.push_back(dc);
    for (int c = 0; c < components; ++c)
        for (int b = 1; b <= bands; ++b) {
            jpeg_scan_info ac{};
            ac.comps_in_scan = 1;
            ac.component_index[0] = c;
            ac.Ss = b;
            ac.Se = b == bands ? 63 : b;
            scans.push_back(ac);
        }
    cinfo.scan_info = scans.data();
    cinfo.num_scans = int(scans.size());
}

QByteArray writeJpeg(const Layout& l)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(l.width);
    cinfo.image_height = JDIMENSION(l.height);
    cinfo.input_components = l.components;
    cinfo.in_color_space = l.components == 1 ? JCS_GRAYSCALE : l.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.comp_info[0].h_samp_factor = l.hSampling;
    cinfo.comp_info[0].v_samp_factor = l.vSampling;
    for (int c = 1; c < cinfo.num_components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    std::vector<jpeg_scan_info> scans;
    if (l.scans > 0)
        setManyScans(cinfo, l.scans, scans);
    else if (l.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const std::vector<unsigned char> s = samples(l);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(s.data()) + std::size_t(cinfo.next_scanline) * l.width * l.components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray file(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return file;
}

// The toolkit's decoder, as the canvas format.
QImage toolkitDecode(const QByteArray& file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    QImage image = reader.read();
    return image.isNull() ? image : image.convertToFormat(CanvasBitmap::Format);
}

long statusKilobytes(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

class JpegLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(JpegLayouts, ReadAsTheToolkitReadsThem)
{
    const Layout& l = GetParam();
    const QByteArray file = writeJpeg(l);
    const QImage expected = toolkitDecode(file);
    ASSERT_FALSE(expected.isNull());
    const ImageDecoder::Result r = ImageDecoder::decode(file);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.image.size(), QSize(l.width, l.height));
    if (l.components == 4) {
        // Inverted CMYK to RGB: we round c x k / 255, the toolkit truncates.
        ASSERT_EQ(r.image.size(), expected.size());
        int worst = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int i = 0; i < expected.width() * 4; ++i)
                worst = std::max(worst, std::abs(int(r.image.constScanLine(y)[i]) - int(expected.constScanLine(y)[i])));
        EXPECT_LE(worst, 1);
    } else {
        EXPECT_TRUE(samePixels(r.image, expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegLayouts,
    ::testing::Values(Layout{"baseline_420", 37, 29, 3, 2, 2, false}, Layout{"baseline_444", 16, 16, 3, 1, 1, false},
                      Layout{"baseline_grey", 21, 13, 1, 1, 1, false},
                      Layout{"progressive_420", 37, 29, 3, 2, 2, true},
                      Layout{"progressive_444", 33, 17, 3, 1, 1, true},
                      Layout{"progressive_422", 40, 24, 3, 2, 1, true},
                      Layout{"progressive_grey", 21, 13, 1, 1, 1, true},
                      Layout{"progressive_one_pixel", 1, 1, 3, 2, 2, true},
                      Layout{"progressive_thin_and_tall", 3, 200, 3, 2, 2, true},
                      Layout{"progressive_wide_and_flat", 300, 2, 3, 2, 2, true},
                      Layout{"progressive_cmyk", 12, 10, 4, 1, 1, true},
                      Layout{"baseline_cmyk", 12, 10, 4, 1, 1, false},
                      Layout{"progressive_90_scans", 24, 24, 3, 2, 2, true, 90}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JpegReader, MoreScansThanAnyEncoderWritesAreRefused)
{
    const QByteArray file = writeJpeg(Layout{"many", 24, 24, 3, 1, 1, true, platform::JpegReader::MaximumScans + 20});
    ASSERT_FALSE(toolkitDecode(file).isNull()); // a valid file all the same
    const ImageDecoder::Result r = ImageDecoder::decode(file);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains("scans")) << r.error.toStdString();
}

TEST(JpegReader, CorruptDataIsRefused)
{
    QByteArray file = writeJpeg(Layout{"corrupt", 64, 64, 3, 2, 2, false});
    // A restart marker in the middle of the entropy-coded data, where
    // none is expected: the data before it ends early.
    const qsizetype scan = file.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    const qsizetype at = scan + (file.size() - scan) / 2;
    file[at] = char(0xFF);
    file[at + 1] = char(0xD3);
    const ImageDecoder::Result r = ImageDecoder::decode(file);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.startsWith("The file is damaged")) << r.error.toStdString();
}

// The coefficients of a progressive picture live in its canvas until the
// rows reach them: the peak beside the canvas stays small, where keeping
// them apart would cost three quarters of a canvas more.
TEST(JpegReader, AProgressivePictureCostsLittleMoreThanItsCanvas)
{
    const Layout l{"large", 2048, 2048, 3, 2, 2, true};
    const QByteArray file = writeJpeg(l);
    QFile clear("/proc/self/clear_refs");
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        GTEST_SKIP() << "the peak memory of the process cannot be reset here";
    clear.close();
    const long before = statusKilobytes("VmHWM:");
    ImageDecoder::Result r = ImageDecoder::decode(file);
    const long peak = statusKilobytes("VmHWM:");
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const long canvas = long(r.image.sizeInBytes() / 1024);
    EXPECT_LT(peak - before, canvas + canvas / 4) << "kB beside a canvas of " << canvas << " kB";
}

// A baseline picture goes to its memory file through a band of rows, never
// through its mapping: the undo history then takes the file over without
// remapping the picture (a walk over every page table entry of it, on the
// first edit or save after opening).
TEST(JpegReader, ABaselinePictureIsTakenOverWithoutARemap)
{
    const Layout l{"baseline", 1024, 768, 3, 2, 2, false};
    ImageDecoder::Result r = ImageDecoder::decode(writeJpeg(l));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    if (!CanvasBitmap::isInFile(r.image))
        GTEST_SKIP() << "no memory file on this system";
    const uchar* at = r.image.constBits();
    bool remapped = true;
    const int fd = CanvasBitmap::releaseFile(r.image, &remapped);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_FALSE(remapped);
    EXPECT_EQ(r.image.constBits(), at);
    EXPECT_TRUE(samePixels(r.image, toolkitDecode(writeJpeg(l))));
}
