// ORVDisplayBox: the scrolling rich display of the windows (message lists,
// history, message contents, release notes, the version list, patch logs,
// the pop-up's message). Callers set a template of cell attributes, append
// cells and row breaks, then call Refresh; the box wraps and draws the
// content itself (DisplayLayout.h), scrolls it with a bar made of four
// ORVButtons, raises Click for clickable cells and sets the link pointer.
//
// Units: twips (15 to a pixel) for every position; colours blue-green-red.
//
// Keys: the box takes the key strokes that reach it (its own and, as their
// key container, those of its four scroll parts) and does not pass them on,
// so a window that forwards its own key strokes to UserControl_KeyDown /
// UserControl_KeyUp reaches the box once per stroke. Mouse-wheel events are
// not taken: they go on to the window, which turns each into UpButton_Press
// or DownButton_Press.
//
// Refresh lays the content out at once and schedules the paint (it never
// paints synchronously), so it may be called from a window's paint handler.
// The layout is kept until the content, the usable width, the pictures in
// Images or the fonts change; paints, scrolls and hit tests reuse it, and a
// paint draws only what meets the painted area.
#pragma once
#include <QPixmap>
#include <QPointer>
#include <QVector>
#include <QWidget>
#include <memory>

#include "controls/ControlTimer.h"
#include "controls/DisplayCell.h"
#include "controls/DisplayLayout.h"
#include "core/KeyedList.h"

class ORVButton;

class ORVDisplayBox : public QWidget {
  Q_OBJECT
 public:
  static constexpr int MaxCount = 32767;  // rows, and cells in a row
  static constexpr double TrackWidth = 315;
  static constexpr double TrackMargin = 75;

  // holdDownTimer: the timer of the hold-down repeat; a QtControlTimer when none.
  explicit ORVDisplayBox(QWidget* parent = nullptr, std::unique_ptr<ControlTimer> holdDownTimer = nullptr);
  ~ORVDisplayBox() override;

  float GetRandID() const { return randID_; }
  void HideScroll();
  void ShowScroll();
  // A name already registered raises error 457 and keeps the first picture.
  void AddImage(const QString& Name, const QPixmap& P);
  // The template settings: they apply to the cells appended afterwards.
  void DefaultFontItalic(bool value) { templateCell_.FontItalic = value; }
  void DefaultFontBold(bool value) { templateCell_.FontBold = value; }
  void DefaultFontUnderline(bool value) { templateCell_.FontUnderline = value; }
  void DefaultBackTransparent(bool value) { templateCell_.BackTransparent = value; }
  void DefaultBackColour(quint32 value) { templateCell_.BackColour = value; }
  void DefaultHighlightedColour(quint32 value) { templateCell_.HighlightColour = value; }
  void DefaultFontColour(quint32 value) { templateCell_.FontColour = value; }
  void DefaultFontSize(qint16 value) { templateCell_.FontSize = value; }
  // Opaque white background, plain black 12-point text.
  void ResetDefaults();
  void MouseElsewhere(float ExceptRndID = 0, float ExceptRndID2 = 0, float ExceptRndID3 = 0);
  // One line down / up while the bar shows (also the window's mouse wheel).
  void DownButton_Press();
  void UpButton_Press();
  // Keys as virtual-key codes: arrows and page keys scroll with the hold-down
  // repeat, Home and End jump; nothing while the bar is hidden.
  Q_INVOKABLE void UserControl_KeyDown(short& KeyCode, short& Shift);
  Q_INVOKABLE void UserControl_KeyUp(short& KeyCode, short& Shift);
  // Sets the pointer window's pointer for the point (whole twips): the web
  // hand over a clickable cell whose action begins with "http://www.", the
  // plain hand over another clickable cell, else the default pointer.
  void AutoMouseCursor(int MX, int MY);
  void Refresh();
  void AppendNewline();
  // Exactly carriage return and line feed starts a new row instead. More
  // than MaxCount rows or cells in a row raise error 6 and change nothing.
  void Append(const QString& S, const QString& EventName = QString(), bool IsImage = false, bool IsBackgroundX = false,
              bool IsBackgroundY = false, CellAttachment AttachedData = {});
  void DeleteAll();
  // ScrollPos / MaxScroll (a MaxScroll of 0 first becomes 1).
  float ScrollP();

  KeyedList<QPixmap> Images;

  // The window whose pointer AutoMouseCursor and the hover protocol set: the
  // main window registers itself; until then each box uses its own window.
  static void SetPointerWindow(QWidget* window);
  QWidget* PointerWindow() const;

  // State, read by the windows and the tests.
  const QVector<DisplayRow>& Rows() const { return rows_; }
  qint16 RowCount() const { return static_cast<qint16>(rows_.size()); }
  const DisplayCell& TemplateCell() const { return templateCell_; }
  float ScrollPos() const { return scrollPos_; }
  float MaxScroll() const { return maxScroll_; }
  float LineStep() const { return lineStep_; }
  float PageStep() const { return pageStep_; }
  float HoldStep() const { return holdStep_; }
  bool ScrollVisible() const { return scrollVisible_; }
  bool Dragging() const { return dragging_; }
  // Usable width U: the box's width minus the scroll track's (twips).
  double GetUsableWidth();
  // The scroll parts' places in twips, relative to the box.
  QRectF UpButtonRect();
  QRectF DownButtonRect();
  QRectF ScrollBackgroundRect();
  QRectF ScrollKnobRect();
  ORVButton* UpButton() const { return upButton_; }
  ORVButton* DownButton() const { return downButton_; }
  ORVButton* ScrollKnob() const { return scrollKnob_; }
  ORVButton* ScrollBackground() const { return scrollBackground_; }
  ControlTimer& ButtonHoldDownTimer() { return *holdDownTimer_; }

 signals:
  // Once for every clickable cell under the point where a button was released.
  void Click(const QString& ClickedOn, const CellAttachment& AttachedData);
  void MouseOver();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class Measurer;
  void SyncLayout();
  void ContentChanged();
  void EnsureContentLayout();
  QVector<qint64> PicturesSignature() const;
  void LayoutScrollBar(double left, double top, double width, double height);
  void PositionScrollKnob();
  void PaintContent();
  void RepeatTick();
  void StartRepeat(float step);
  void PartMouseOver(ORVButton* part);
  void SetPointer(const QCursor* cursor);
  static void PlacePart(ORVButton* part, const QRectF& twips);

  float randID_;
  QVector<DisplayRow> rows_;
  DisplayCell templateCell_;

  float scrollPos_ = 0;
  float maxScroll_ = 1000;
  float lineStep_ = 240;
  float pageStep_ = 100;
  float holdStep_ = 0;
  float paintScrollPos_ = 0;
  bool scrollVisible_ = false;
  bool dragging_ = false;
  float dragStartY_ = 0;
  float lastRepaintPos_ = 0;

  ORVButton* upButton_;
  ORVButton* downButton_;
  ORVButton* scrollKnob_;
  ORVButton* scrollBackground_;
  std::unique_ptr<ControlTimer> holdDownTimer_;
  QRectF upRect_, downRect_, trackRect_, knobRect_;
  QSize laidOutSize_{-1, -1};

  std::unique_ptr<Measurer> measurer_;
  DisplayLayout::Layout layout_;
  bool layoutValid_ = false;
  double layoutWidth_ = 0;
  QVector<qint64> layoutPictures_;
  bool boxesRecorded_ = false;
  float boxesRecordedAt_ = 0;
};
