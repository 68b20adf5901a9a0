// ORVButton: the drawn rounded button that gives every window its look (push
// buttons, coloured panels, frames, settings rows, the progress bar, the
// parts of the display box's scroll bar). A flat rounded shape in one colour,
// another colour while hovered, a caption centred on each line; outside the
// shape nothing is drawn, so the parent shows at the cut corners. It is also
// a container: controls placed on it lie above its shape and caption.
//
// Geometry and coordinates of its events are in twips (15 to a pixel),
// colours are blue-green-red values (see Units.h).
//
// Hover protocol: the first move over the button gives it the hover look and
// raises MouseOver; it keeps the look until the owner tells it MouseElsewhere
// without its id. Every MouseElsewhere also raises the MouseUp(0, 0, 0, 0)
// still owed since the last real MouseDown or MouseUp.
//
// Key forwarding: with a key container set, each key stroke the button gets
// is passed on by member name to that object: "Form_KeyDown",
// "UserControl_KeyDown", "KeyDown" (key up: "Form_KeyUp", "UserControl_KeyUp",
// "KeyUp"), each found through Qt's meta-object system with the signature
// (short& KeyCode, short& Shift) - declare them Q_INVOKABLE or as slots. A
// name the object does not have is skipped. Without a container the key event
// is left to the button's parents.
#pragma once
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include "controls/Palette.h"

class ORVButton : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double CornerWPercent READ CornerWPercent WRITE SetCornerWPercent)
  Q_PROPERTY(double CornerHPercent READ CornerHPercent WRITE SetCornerHPercent)
  Q_PROPERTY(quint32 FillColour READ FillColour WRITE SetFillColour)
  Q_PROPERTY(quint32 OverFillColour READ OverFillColour WRITE SetOverFillColour)
  Q_PROPERTY(qint32 NumLinesOfText READ NumLinesOfText WRITE SetNumLinesOfText)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QFont Font READ Font WRITE SetFont)
  Q_PROPERTY(quint32 TextColour READ TextColour WRITE SetTextColour)

 public:
  static constexpr double DefaultCornerPercent = 0.15;
  static constexpr quint32 DefaultFillColour = Palette::Orange;
  static constexpr quint32 DefaultOverFillColour = Palette::LightOrange;
  static constexpr quint32 DefaultTextColour = Palette::White;

  // A button as a window's layout loads it when nothing is stored for it:
  // the defaults of the property table, one caption line, empty caption.
  explicit ORVButton(QWidget* parent = nullptr);

  // Raises the MouseUp(0, 0, 0, 0) still owed, if any.
  void NotifyOfMouseUp();
  // Only stored: the caption moves at the next layout.
  qint32 NumLinesOfText() const { return numLinesOfText_; }
  void SetNumLinesOfText(qint32 value) { numLinesOfText_ = value; }
  quint32 OverFillColour() const { return overFillColour_; }
  void SetOverFillColour(quint32 colour);
  quint32 FillColour() const { return fillColour_; }
  void SetFillColour(quint32 colour);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& New_Caption);
  // The caption's font (not the widget's own font()).
  QFont Font() const { return captionFont_; }
  void SetFont(const QFont& New_Font);
  quint32 TextColour() const { return textColour_; }
  void SetTextColour(quint32 colour);
  double CornerWPercent() const { return cornerWPercent_; }
  void SetCornerWPercent(double value);
  double CornerHPercent() const { return cornerHPercent_; }
  void SetCornerHPercent(double value);
  void Refresh();
  float GetRandID() const { return randID_; }
  void SetKeyEventContainer(QObject* NewKeyEventContainer) { keyEventContainer_ = NewKeyEventContainer; }
  void MouseElsewhere(float ExceptRndID = 0, float ExceptRndID2 = 0, float ExceptRndID3 = 0);
  void InformOfChildMouseMove();

  // Persistence in a window's layout, by the property names above. Reading
  // takes each missing value's default and skips a value that does not
  // convert; writing leaves out values equal to their default except Font.
  void ReadProperties(const QVariantMap& bag);
  QVariantMap WriteProperties() const;
  // A new instance in a designer: default colours and corners, no caption
  // lines, the caption "ORButton".
  void InitProperties();

  bool Hovered() const { return hovered_; }
  bool MouseButtonSeen() const { return mouseButtonSeen_; }

  // The pieces of the shape in twips, relative to the control.
  struct Pieces {
    QRectF CornerCircle[4];
    QRectF Shape1;
    QRectF Shape2[2];
  };
  static Pieces LayoutPieces(double W, double H, double cornerWPercent, double cornerHPercent);
  const Pieces& CurrentPieces();
  // Top of the caption in twips, as worked out by the last layout.
  double LabelTop();

 signals:
  void Press();
  void MouseDown(short Button, short Shift, float X, float Y);
  void MouseUp(short Button, short Shift, float X, float Y);
  void MouseOver();
  void MouseMove(short Button, short Shift, float X, float Y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void LayoutShapes();
  void ApplyFillColours();
  void EnsureLaidOut();
  void MoveOver(short button, short shift, float x, float y);
  void ForwardKey(QKeyEvent* event, const char* const names[3]);

  float randID_;
  bool hovered_ = false;
  bool mouseButtonSeen_ = false;
  QPointer<QObject> keyEventContainer_;

  double cornerWPercent_ = 0;
  double cornerHPercent_ = 0;
  quint32 fillColour_ = 0;
  quint32 overFillColour_ = 0;
  qint32 numLinesOfText_ = 0;
  QString caption_;
  QFont captionFont_;
  quint32 textColour_ = DefaultTextColour;

  Pieces pieces_;
  double labelTop_ = 0;
  QSize laidOutSize_{-1, -1};
};
