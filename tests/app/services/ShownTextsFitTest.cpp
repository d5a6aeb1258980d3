#include "CHMyAppsViewController.h"
#include "CHStringsTable.h"
#include "ManualClock.h"
#include "PHProgressHUD.h"

#include "platform/appkit/Alert.h"
#include "platform/foundation/Bundle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

#include <climits>

// Every text the services' HUD and alerts show, in each language of their
// strings table (the source texts, which are its keys, and the English
// ones), laid out where the program lays it out: each must show whole,
// wrapped onto more lines where one is too narrow, never cut off. The
// measure is the font's own, taken apart from the labels.
namespace {

const QString kTable = QStringLiteral("dadezistrings");

struct Language {
    const char* name;
    bool translated;
};
const Language kLanguages[] = { { "source", false }, { "English", true } };

QString textIn(const QString& key, const Language& language)
{
    return language.translated ? CHStringsTable::named(kTable).localizedString(key) : key;
}

// The size the text takes in the label's font, wrapped at the label's width
// when the label wraps.
QSize neededSize(const QLabel& label)
{
    const QFontMetrics metrics(label.font());
    if (!label.wordWrap())
        return metrics.size(0, label.text());
    return metrics.boundingRect(QRect(0, 0, label.width(), INT_MAX), Qt::TextWordWrap | Qt::AlignHCenter, label.text()).size();
}

void expectShownWhole(const QLabel& label, const QRect& within)
{
    const QSize needed = neededSize(label);
    EXPECT_LE(needed.width(), label.width()) << label.text().toStdString();
    EXPECT_LE(needed.height(), label.height()) << label.text().toStdString();
    EXPECT_TRUE(within.contains(label.geometry())) << label.text().toStdString();
}

} // namespace

TEST(ShownTexts, TheListsHUDTextsShowWholeInEachLanguage)
{
    ManualClock clock;
    const QString keys[] = { QStringLiteral("数据加载中，请稍等片刻..."), QStringLiteral("数据加载失败") };
    for (const Language& language : kLanguages) {
        for (const QString& key : keys) {
            const QString text = textIn(key, language);
            SCOPED_TRACE(std::string(language.name) + ": " + text.toStdString());
            if (language.translated) {
                EXPECT_NE(text, key) << "no English text";
            }
            // The list at its own size, with the HUD's own fonts.
            CHMyAppsViewController list;
            list.setClock(&clock);
            list.resize(list.sizeHint());
            list.showHudWithText(text);
            PHProgressHUD* hud = PHProgressHUD::HUDForView(&list);
            ASSERT_NE(hud, nullptr);
            ASSERT_NE(hud->label(), nullptr);
            EXPECT_EQ(hud->label()->text(), text);
            expectShownWhole(*hud->label(), hud->rect());
            // Inside the box drawn behind it, which stays inside the HUD.
            const QSizeF box = hud->boxSize();
            EXPECT_LE(box.width(), hud->width());
            EXPECT_GE(box.width(), hud->label()->width());
            EXPECT_GE(box.height(), hud->label()->height());
        }
    }
}

TEST(ShownTexts, TheServicesAlertTextsAndButtonsShowWholeInEachLanguage)
{
    const struct {
        const char* alert;
        QString title;
        QString text;
        QString buttons[2];
    } alerts[] = {
        { "new-version reminder", QStringLiteral("有新版本啦"), QString(), { QStringLiteral("马上去下载"), QStringLiteral("取消") } },
        { "rating request", QStringLiteral("喜欢《%@》"), QStringLiteral("亲，觉得好用，请给我们5星哦!"),
          { QStringLiteral("去App Store评价"), QStringLiteral("取消") } },
        // Its title and text come from the configuration, in the user's language.
        { "push-ad alert", QString(), QString(), { QStringLiteral("去看看"), QStringLiteral("取消") } },
    };
    for (const Language& language : kLanguages) {
        for (const auto& a : alerts) {
            SCOPED_TRACE(std::string(language.name) + ": " + a.alert);
            platform::Alert alert;
            alert.setMessageText(a.title.isEmpty() ? QStringLiteral("Brushes for Every Season")
                                                   : textIn(a.title, language).replace(QStringLiteral("%@"), platform::Bundle::name()));
            alert.setInformativeText(a.text.isEmpty() ? QStringLiteral("Faster brushes") : textIn(a.text, language));
            QStringList titles;
            for (const QString& button : a.buttons) {
                titles << textIn(button, language);
                alert.addButton(titles.last());
                if (language.translated) {
                    EXPECT_NE(titles.last(), button) << "no English text";
                }
            }
            if (language.translated && !a.title.isEmpty()) {
                EXPECT_NE(textIn(a.title, language), a.title) << "no English text";
            }
            alert.beginSheetModal(nullptr, {});
            QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    if (auto* shown = qobject_cast<QMessageBox*>(widget); shown && shown->isVisible())
                        box = shown;
                }
            }
            ASSERT_NE(box, nullptr);
            QApplication::processEvents();
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (!label->text().isEmpty() && label->isVisible())
                    expectShownWhole(*label, label->parentWidget()->rect());
            }
            ASSERT_EQ(box->buttons().size(), 2);
            for (QAbstractButton* button : box->buttons()) {
                SCOPED_TRACE(button->text().toStdString());
                // As it shows: the mnemonic's mark is an underline, a
                // doubled one an ampersand.
                QString shown = button->text();
                shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
                shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
                EXPECT_TRUE(titles.contains(shown));
                QStyleOptionButton option;
                option.initFrom(button);
                const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
                EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(shown), contents.width());
                EXPECT_TRUE(box->rect().contains(QRect(button->mapTo(box, QPoint(0, 0)), button->size())));
            }
            box->reject();
            QApplication::processEvents();
        }
    }
}
