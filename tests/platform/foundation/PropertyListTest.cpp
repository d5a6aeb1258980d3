/*
 * Tests PropertyList, which reads XML plists and the older brace-and-paren text form into QVariant
 * trees. fromData takes raw bytes in either form and reports failure through an optional error
 * string, while fromText takes text that is already decoded. The tests check that both forms give
 * equal trees, how scalars are typed, that each malformed input listed fails with a reason, and
 * that depth, value count and input length are limited. The memory cost of reading near those
 * limits is measured from the process's resident high-water mark in /proc/self.
 */
#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QVariantList>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using platform::PropertyList;

namespace {
// Builds a QVariantMap from pairs; a repeated key keeps the later value, since QMap::insert
// replaces.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap m;
    for (const auto& e : entries)
        m.insert(e.first, e.second);
    return m;
}
} // namespace

TEST(PropertyList, ReadsBothFormsToTheSameValues)
{
    const QVariant expected = map({{QStringLiteral("root"),
                                    map({{QStringLiteral("name"), QStringLiteral("Velumo \"Pro\"")},
                                         {QStringLiteral("tags"), QVariantList{QStringLiteral("a"), QStringLiteral("b c")}},
                                         {QStringLiteral("blob"), QByteArray("\x01\xab", 2)},
                                         {QStringLiteral("empty"), QVariantMap()}})}});
    // The XML copy holds a comment and a data element whose base64 is broken by whitespace and
    // newlines; both must be ignored to yield the same two bytes as the text form.
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <!-- a comment -->
  <key>root</key>
  <dict>
    <key>name</key><string>Velumo "Pro"</string>
    <key>tags</key><array><string>a</string><string>b c</string></array>
    <key>blob</key><data>
      Aas=
    </data>
    <key>empty</key><dict/>
  </dict>
</dict>
</plist>)";
    // The text copy uses line and block comments, unquoted strings, a trailing comma in the array,
    // hex data in angle brackets and an empty dictionary.
    const char* text = R"(// the list
{
    root = {
        name = "Velumo \"Pro\"";
        tags = ( a, "b c", );   /* trailing comma */
        blob = <01 ab>;
        empty = {};
    };
})";
    QString error;
    // The error string is printed on failure, so a mismatch shows the reader's reason.
    EXPECT_EQ(PropertyList::fromData(xml, &error), expected) << error.toStdString();
    EXPECT_EQ(PropertyList::fromData(text, &error), expected) << error.toStdString();
}

TEST(PropertyList, XMLScalarsKeepTheirTypesAndTextFormEscapesDecode)
{
    const auto xml = PropertyList::fromData(
        "<plist><array><integer>-42</integer><integer>0x10</integer><real>2.5</real><true/><false/>"
        "<date>2026-01-02T03:04:05Z</date><string><![CDATA[a<b]]></string></array></plist>");
    // The result tests false on failure and dereferences to the QVariant read.
    ASSERT_TRUE(xml);
    const QVariantList values = xml->toList();
    ASSERT_EQ(values.size(), 7);
    EXPECT_EQ(values[0], QVariant(qlonglong(-42)));
    // Integers become qlonglong, and the hexadecimal form 0x10 reads as 16.
    EXPECT_EQ(values[1], QVariant(qlonglong(16)));
    EXPECT_EQ(values[2], QVariant(2.5));
    EXPECT_EQ(values[3], QVariant(true));
    EXPECT_EQ(values[4], QVariant(false));
    // The date element is read as UTC.
    EXPECT_EQ(values[5].toDateTime(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // CDATA content is taken as literal text.
    EXPECT_EQ(values[6], QVariant(QStringLiteral("a<b")));

    // The text form decodes \t, octal \101, \U with four hex digits, and \n; single quotes also
    // delimit strings, and an unquoted 5 is read as a string, not a number.
    const auto text = PropertyList::fromText(QStringLiteral(R"(( "tab\there", "\101\U00e9\n", 'single', 5 ))"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toList(), QVariantList({QStringLiteral("tab\there"), QString::fromUtf8("A\xc3\xa9\n"),
                                            QStringLiteral("single"), QStringLiteral("5")}));
}

TEST(PropertyList, RejectsMalformedInputWithAReason)
{
    // Text-form failures cover empty input, missing semicolons or keys, unclosed containers,
    // strings and comments, bad or odd-length hex data, and two values or trailing text. XML
    // failures cover HTML, a key without a value, a value without a key, bad integer, base64 or
    // date text, unknown elements, two or no root values, an unclosed document and an external
    // entity in a DOCTYPE.
    const char* bad[] = {
        "",
        "   // only a comment",
        "{ a = b }",
        "{ a = b; ",
        "{ = b; }",
        "( a b )",
        "( a, ",
        "\"open",
        "<0g>",
        "<abc>",
        "a b",
        "{ a = b; } trailing",
        "/* open comment",
        "<html><body>Not found</body></html>",
        "<?xml version=\"1.0\"?><plist><dict><key>a</key></dict></plist>",
        "<?xml version=\"1.0\"?><plist><dict><string>x</string><string>y</string></dict></plist>",
        "<?xml version=\"1.0\"?><plist><integer>twelve</integer></plist>",
        "<?xml version=\"1.0\"?><plist><data>!!!</data></plist>",
        "<?xml version=\"1.0\"?><plist><date>yesterday</date></plist>",
        "<?xml version=\"1.0\"?><plist><blob/></plist>",
        "<?xml version=\"1.0\"?><plist><string>a</string><string>b</string></plist>",
        "<?xml version=\"1.0\"?><plist></plist>",
        "<?xml version=\"1.0\"?><plist><array><string>a</string>",
        "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><plist><string>&e;</string></plist>",
    };
    for (const char* input : bad) {
        SCOPED_TRACE(input);
        QString error;
        EXPECT_FALSE(PropertyList::fromData(input, &error));
        // Each rejection must come with a non-empty reason.
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(PropertyList, DeepNestingIsRefusedNotFollowed)
{
    const int allowed = PropertyList::kMaxDepth;
    // Builds depth copies of open, then inner, then depth copies of close.
    const auto nested = [](int depth, const char* open, const char* close, const char* inner) {
        QByteArray text;
        for (int i = 0; i < depth; ++i)
            text += open;
        text += inner;
        for (int i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    // kMaxDepth - 1 nested arrays are read; kMaxDepth + 1 are refused.
    EXPECT_TRUE(PropertyList::fromData(nested(allowed - 1, "(", ")", "x")));
    EXPECT_FALSE(PropertyList::fromData(nested(allowed + 1, "(", ")", "x")));
    // 100000 levels, of dictionaries or of empty arrays, must be refused at the limit rather than
    // followed all the way down.
    EXPECT_FALSE(PropertyList::fromData(nested(100000, "{a=", ";}", "x")));
    EXPECT_FALSE(PropertyList::fromData(nested(100000, "(", ")", "")));
    // The same limit holds for XML arrays inside the plist element.
    EXPECT_TRUE(PropertyList::fromData("<plist>" + nested(allowed - 1, "<array>", "</array>", "") + "</plist>"));
    EXPECT_FALSE(PropertyList::fromData("<plist>" + nested(allowed + 1, "<array>", "</array>", "") + "</plist>"));
    EXPECT_FALSE(PropertyList::fromData("<plist>" + nested(5000, "<array>", "</array>", "") + "</plist>"));
}

namespace {
// How far the process's resident high-water mark rose while the work ran,
// in bytes; the mark is reset first, so earlier work does not hide it.
qint64 peakRiseDuring(const std::function<void()>& work)
{
    const auto residentPeak = [] {
        // VmHWM is given in kB, so the number is scaled by 1024; -1 means the file or the line
        // could not be read.
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return qint64(-1);
    };
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets the high-water mark to the current resident size; without
    // that, an earlier peak would hide this one.
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        return -1;
    reset.close();
    const qint64 before = residentPeak();
    work();
    const qint64 after = residentPeak();
    // Any failed reading gives -1, which the caller treats as unmeasurable.
    return before < 0 || after < 0 ? -1 : after - before;
}

QByteArray repeatedBytes(const QByteArray& piece, qsizetype count)
{
    QByteArray bytes;
    // Reserves the full size once so the loop does not regrow the buffer.
    bytes.reserve(piece.size() * count);
    for (qsizetype i = 0; i < count; ++i)
        bytes += piece;
    return bytes;
}
} // namespace

TEST(PropertyList, LengthAndValueCountAreBoundedAndSoIsTheMemoryARead)
{
    constexpr qint64 MiB = 1 << 20;
    const qsizetype most = PropertyList::kMaxLength;
    // Just within the length, in both forms: one value too many fails.
    const auto xmlList = [](qsizetype values, const QByteArray& value) {
        return "<plist><array>" + repeatedBytes(value, values) + "</array></plist>";
    };
    const auto textList = [](qsizetype values) { return "(" + repeatedBytes("a,", values) + ")"; };
    const int values = PropertyList::kMaxValues;
    QString error;
    // values - 1 entries are read and values entries are refused, in both forms; the XML refusal
    // names "too many values".
    EXPECT_TRUE(PropertyList::fromData(xmlList(values - 1, "<true/>")));
    EXPECT_FALSE(PropertyList::fromData(xmlList(values, "<true/>"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("too many values"))) << error.toStdString();
    EXPECT_TRUE(PropertyList::fromData(textList(values - 1)));
    EXPECT_FALSE(PropertyList::fromData(textList(values)));
    // A long honest string reads up to the length and not past it.
    const QByteArray head = "<plist><string>";
    const QByteArray tail = "</string></plist>";
    // Pads the string so the whole input is exactly kMaxLength bytes; one more x makes it fail
    // with a reason mentioning "longer".
    const QByteArray fits = head + QByteArray(most - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(fits.size(), most);
    EXPECT_TRUE(PropertyList::fromData(fits));
    EXPECT_FALSE(PropertyList::fromData(head + QByteArray(most - head.size() - tail.size() + 1, 'x') + tail, &error));
    EXPECT_TRUE(error.contains(QLatin1String("longer"))) << error.toStdString();

    // Far past the length (the size of a list that once took gigabytes to
    // read): refused before anything is decoded.
    const QByteArray huge = xmlList(86 * MiB / 7 / 1024, repeatedBytes("<true/>", 1024));
    // Converted before measuring, so this copy's memory is not counted in the rise.
    const QString hugeText = QString::fromLatin1(huge);
    const qint64 refused = peakRiseDuring([&] {
        EXPECT_FALSE(PropertyList::fromData(huge));
        EXPECT_FALSE(PropertyList::fromText(hugeText));
    });
    // Where the peak cannot be read, the rest of the test, dense cases included, is skipped.
    if (refused < 0)
        GTEST_SKIP() << "the process's memory peak cannot be read here";
    // The input alone is about 86 MiB, so a rise under 4 MiB rules out copying or decoding it.
    EXPECT_LT(refused, 4 * MiB);

    // The densest list the length allows, in each form: the read's memory
    // stays a bounded multiple of the length.
    const QByteArray denseXML = xmlList((most - 32) / 7, "<true/>");
    const QByteArray denseText = textList((most - 8) / 2);
    ASSERT_LE(denseXML.size(), most);
    ASSERT_LE(denseText.size(), most);
    for (const QByteArray* dense : { &denseXML, &denseText }) {
        // Both reads are expected to fail, and what is bounded is the memory they take before
        // failing.
        const qint64 rise = peakRiseDuring([&] { EXPECT_FALSE(PropertyList::fromData(*dense)); });
        // The rise is recorded as a test property and printed, so reports carry the measured
        // figure.
        RecordProperty(dense == &denseXML ? "xml_peak_rise_bytes" : "text_peak_rise_bytes", std::to_string(rise));
        std::cout << "[ measured ] peak rise reading " << dense->size() << " bytes: " << rise / MiB << " MiB" << std::endl;
        EXPECT_LT(rise, 32 * most);
    }
}
