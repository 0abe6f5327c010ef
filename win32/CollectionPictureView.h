#pragma once
// The picture of the collection as a child window of its own, drawn with GDI from the
// application layer's layout in the font it is given (WM_SETFONT, or SetFont): the month bars of
// the last two years with the peers' 150-day line, and the records by their credits. Its parent
// gives it the parent's width and Height(), and a new picture after every change of the store.

#include "CollectionPicture.h"

#include <windows.h>

class CCollectionPictureView {
  public:
    static constexpr const wchar_t* kClassName = L"RatiobooksCollectionPicture";

    CCollectionPictureView() = default;
    ~CCollectionPictureView();
    CCollectionPictureView(const CCollectionPictureView&) = delete;
    CCollectionPictureView& operator=(const CCollectionPictureView&) = delete;

    // The control, a visible child of `parent` with the id given, registering its window class
    // on first use. False when it could not be created.
    bool Create(HWND parent, HINSTANCE instance, int id);
    HWND Handle() const { return window_; }

    // Shows `picture` from the next paint on.
    void SetPicture(const CollectionPicture& picture);
    const CollectionPicture& Picture() const { return picture_; }
    // The font it draws in (the caller keeps it alive and deletes it); the same as WM_SETFONT.
    void SetFont(HFONT font);

    // What the parent gives it: its height in the font, and the narrowest width it reads in.
    int Height() const;
    int MinWidth() const;
    // The layout at the control's width.
    PictureDrawing Drawing() const;
    // The whole picture, its background included, drawn into `dc` at (0, 0).
    void Paint(HDC dc) const;
    // The colour the control fills the boxes of `ink` with.
    static COLORREF Colour(PictureInk ink);

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The font's sizes, measured in `dc` with the font chosen into it.
    PictureFont FontIn(HDC dc) const;
    int ClientWidth() const;

    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    CollectionPicture picture_;
};
