#pragma once

#include "HoverTableViewDelegate.h"

#include <QList>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

class CHAppItem;
class HoverTableView;
class PHProgressHUD;
class VNHTTPRequest;
namespace platform {
class Clock;
}

// The content of the my-apps popover: downloads the list of the maker's
// applications when it appears, shows one row per application sorted by
// priority, and opens a clicked application's store page.
class CHMyAppsViewController : public QWidget, public HoverTableViewDelegate {
    Q_OBJECT
public:
    explicit CHMyAppsViewController(QWidget* parent = nullptr);
    ~CHMyAppsViewController() override;

    // The list's address below the service address setting.
    static QUrl listURL();
    static QString listPath(); // "/mac/myapps/myapps.plist"

    void viewWillAppear();
    void viewDidAppear() {}
    void viewWillDisappear();
    void viewDidDisappear() {}

    void downloadMyAppsList();
    // A successful answer is read on a worker, and its rows shown (or the
    // failure message, for an empty or overlong list) once it is read; the
    // loading HUD stays meanwhile.
    void requestFinished(VNHTTPRequest& request);
    void requestFailed(VNHTTPRequest& request);

    void showHudWithText(const QString& text);
    void hideHud();

    int numberOfRowsInTableView(HoverTableView& table) override;
    QWidget* tableViewForRow(HoverTableView& table, int row) override;
    void tableViewSelectionDidChange(HoverTableView& table) override;

    // A list of the right shape with more entries than any list of ours.
    static bool isOverlongList(const QVariant& list);
    // The items of a list (the read property list) fetched from listURL,
    // sorted for showing; null when the list has not the expected shape.
    static std::optional<QList<std::shared_ptr<CHAppItem>>> itemsFromPropertyList(const QVariant& list,
                                                                                  const QUrl& listURL);
    // Greatest priority first; equal priorities keep their order.
    static void sortByPriority(QList<std::shared_ptr<CHAppItem>>& items);
    // The text of a language dictionary for the language: its own entry,
    // else the entry "other".
    static QString textForLanguage(const QVariantMap& dictionary, const QString& language);
    // The first language the user prefers, or an empty text.
    static QString preferredLanguage();

    HoverTableView* tableView() const { return m_tableView; }
    const QList<std::shared_ptr<CHAppItem>>& appsArray() const { return m_appsArray; }
    VNHTTPRequest* vnHTTPRequest() const { return m_vnHTTPRequest.get(); }
    // The HUDs' timers run on this clock (the system's unless set; not owned).
    void setClock(platform::Clock* clock);

    QSize sizeHint() const override { return {380, 420}; }

private:
    class RequestDelegate;
    struct ListOutcome;
    // Reads the list out of a finished request; any thread.
    static ListOutcome readList(const VNHTTPRequest& request, const QUrl& address);
    // Back on the main thread: the rows, or the failure, of that reading.
    void listRead(VNHTTPRequest& request, quint64 generation, const ListOutcome& outcome);
    void cancelDownload();
    PHProgressHUD* addHUD();

    std::shared_ptr<VNHTTPRequest> m_vnHTTPRequest;
    std::shared_ptr<RequestDelegate> m_requestDelegate;
    HoverTableView* m_tableView;
    QList<std::shared_ptr<CHAppItem>> m_appsArray;
    platform::Clock* m_clock;
    quint64 m_listGeneration = 0;
};
