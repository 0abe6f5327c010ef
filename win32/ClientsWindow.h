#pragma once
// The clients view of the Windows program: a window of its own, owned by the main window (it
// stays above it and goes with it), with one row per record of the collection in a virtual list
// view over the application's clients table, so only the rows on screen are ever asked for. The
// rows sort by a click on a heading, narrow by part of the user hash and to the records eMule
// and aMule will drop, and chosen records are removed after the document's question.

#include "ClientTable.h"
#include "CollectionPictureView.h"
#include "CreditDocument.h"

#include <string>
#include <vector>
#include <windows.h>

// Where each part of the view goes in its client area, in pixels: the search row at the top,
// then the band of the picture of the collection (empty while it has no height), the list,
// and the row of the count and the two buttons at the bottom.
struct ClientsMetrics {
    int margin = 0;          // around everything and between neighbours
    int rowHeight = 0;       // of the search box, the check box and the buttons
    int checkWidth = 0;      // the check box with its text
    int buttonWidth[2] = {}; // "Remove selected", "Remove all they will drop"
    int pictureHeight = 0;   // 0: no picture
};
struct ClientsLayout {
    RECT search, droppedOnly, picture, list, count, removeSelected, removeDropped;
};
ClientsLayout LayOutClients(SIZE client, const ClientsMetrics& metrics);

class CClientsWindow {
  public:
    static constexpr const wchar_t* kClassName = L"RatiobooksClientsWindow";
    enum ControlId : int {
        kSearchId = 200,
        kDroppedOnlyId,
        kListId,
        kCountId,
        kRemoveSelectedId,
        kRemoveDroppedId,
        kPictureId,
    };

    CClientsWindow(CCreditDocument& document, HINSTANCE instance);
    ~CClientsWindow();
    CClientsWindow(const CClientsWindow&) = delete;
    CClientsWindow& operator=(const CClientsWindow&) = delete;

    // Creates the window, owned by `owner`, not yet shown. False when any part failed.
    bool Create(HWND owner);
    HWND Handle() const { return window_; }
    // Shown where it was and activated; its close box only hides it again.
    void Show();

    // Before and after anything that may change the store: while it changes the list has no
    // rows, so nothing reads a record the change frees; then the rows follow the collection,
    // keeping the sort, the search and the filter.
    void BeforeStoreChange();
    void AfterStoreChange();

    // The two buttons: the selected rows, or every record the peers would drop, each after the
    // document's question.
    std::vector<std::size_t> SelectedRows() const;
    void RemoveSelected();
    void RemoveDropped();

    // What a person sees, for tests.
    std::string CountText() const;
    const CClientTable& Table() const { return table_; }
    HWND List() const { return list_; }
    HWND SearchBox() const { return search_; }
    HWND DroppedOnlyBox() const { return droppedOnly_; }
    HWND RemoveSelectedButton() const { return removeSelected_; }
    HWND RemoveDroppedButton() const { return removeDropped_; }
    const CCollectionPictureView& Picture() const { return picture_; }
    UINT Dpi() const { return dpi_; }
    // The parts as last laid out.
    const ClientsLayout& Parts() const { return layout_; }

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    bool OnCreate();
    void ApplyDpi(UINT dpi);
    ClientsMetrics Metrics() const;
    void LayOut();
    SIZE InitialSize() const;
    void FitColumns();
    LRESULT OnNotify(NMHDR& header);
    void OnCommand(int control, int code);
    void OnColumnClick(int column);
    void ShowSortArrows();
    // The rows and the count after the table changed; the selection goes with the old rows.
    void ShowRows();
    void AfterRemoval(bool removed);
    void ApplySearch(const std::string& text);
    std::string CellOf(int row, int column) const;

    CCreditDocument& document_;
    HINSTANCE instance_;
    CClientTable table_;
    bool suspended_ = false;
    std::string searchText_; // the search box's text the table shows
    HWND window_ = nullptr;
    HWND search_ = nullptr;
    HWND droppedOnly_ = nullptr;
    HWND list_ = nullptr;
    HWND count_ = nullptr;
    HWND removeSelected_ = nullptr;
    HWND removeDropped_ = nullptr;
    CCollectionPictureView picture_; // the whole collection, whatever the list shows
    HFONT font_ = nullptr;
    UINT dpi_ = 96;
    ClientsLayout layout_{};
};
