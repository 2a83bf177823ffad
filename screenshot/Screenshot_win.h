#pragma once
// Saving what the main window's view shows as an image file, and the canvas's
// answer to print requests that makes this possible.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "screenshot/BmpFile.h"

namespace korv {

class FrameView;
struct FileDialog;

// The file image of a device-dependent bitmap: "BM" header, the 44-byte info
// block as the DIB queries fill it (header size 44, compression 0), then the
// bottom-up rows. At 8 bits or fewer the colour table follows the block and
// the pixel offset moves past it. Empty when the bitmap cannot be read. The
// bitmap must not be selected into a device context.
Bytes BuildBmpFile(HBITMAP bitmap);

// Lets `window` print itself (PrintWindow, flags 0) into a screen-compatible
// bitmap of its window size and returns BuildBmpFile of it; empty bytes when
// the handle is no window or nothing could be rendered.
Bytes CaptureWindowImage(HWND window);

// The JPEG or PNG encoding of a BMP file from CaptureWindowImage, through
// GDI+ (which must be started); empty on failure.
Bytes EncodeScreenshot(const Bytes& bmpFile, ScreenshotFormat format);

// What the save dialog is set up with. The title is not set here: it stays
// whatever the recording commands left on the shared dialog.
struct ScreenshotDialogSetup {
  std::u16string_view filter = u"JPG(*.jpg)|*.jpg|BMP(*.bmp)|*.bmp|PNG(*.png)|*.png";
  std::u16string_view defaultExtension = u"jpg";
  std::u16string_view fileName = u"图片1";
};

// Shows the save dialog with `setup` and returns true with the chosen path,
// or false when the user cancels.
using AskScreenshotPath = std::function<bool(const ScreenshotDialogSetup& setup, std::u16string& path)>;

enum class ScreenshotResult {
  Cancelled,    // the dialog was cancelled; nothing moved, nothing written
  Saved,        // the file holds the picture
  NotRendered,  // the canvas gave no picture; an existing file is left as it was
  WriteFailed,  // the file could not be created or written completely
};

// The "&S.保存屏幕" command: asks for a path, takes the canvas out of the
// picture box (top-level, beyond the screen's right and bottom edges), lets
// pending messages run for at least 5 ms, captures it, writes the file, and
// puts the canvas back into the picture box at 0,0 in every case. A name
// ending in ".jpg"/".jpeg" or ".png" gets that format (encoded by GDI+,
// falling back to the BMP bytes if encoding fails); any other name the BMP.
ScreenshotResult SaveScreenshot(HWND canvas, HWND pictureBox, const AskScreenshotPath& ask);

// The same with the main window's shared dialog: sets its filter, default
// extension and file name, and leaves its title as the last user set it.
ScreenshotResult SaveScreenshot(HWND owner, HWND canvas, HWND pictureBox, FileDialog& dialog);

// Paints `width` x `height` from `frameDC` at 0,0 of `target`, holding `lock`
// (an auto-reset event; may be 0) while it reads the picture.
bool PaintCanvasFromFrame(HDC target, HDC frameDC, int width, int height, HANDLE lock);

// Paints the view's current picture 1:1 into `target`; false when the view is
// not attached. For the canvas's own window procedure, which the view passes
// print requests on to.
bool PaintCanvasFromView(FrameView& view, HDC target);

// For the canvas's own window procedure: answers WM_PRINTCLIENT (which
// DefWindowProc's WM_PRINT sends on) with the view's picture. Returns true and
// sets `result` when it handled the message.
bool AnswerCanvasPrint(FrameView& view, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

// Gives `canvas` the answer to print requests, for a canvas whose class
// procedure paints nothing: subclasses it so that WM_PRINTCLIENT paints the
// view's picture and every other message goes on as before. Call it before
// the view attaches, so that the view passes print requests on to it; the
// view must outlive the canvas.
bool InstallCanvasPrint(HWND canvas, FrameView& view);

}  // namespace korv
