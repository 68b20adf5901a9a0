// The widgets every window is built from, each at its place in twips inside
// its container and with its look at creation: frames, labels, pictures and
// drawn buttons, and the palette roles that colour them. Labels of a fixed
// size lay out their lines at the Windows text height (DesignLabel), so a
// text written for a label's height fits it in every window.
#pragma once
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <initializer_list>
#include <optional>

#include "controls/ORVButton.h"
#include "controls/Palette.h"

class QFrame;

namespace FormKit {

void Place(QWidget* w, double left, double top, double width, double height);

// The given roles of the widget's palette in one colour.
void SetRoles(QWidget* w, std::initializer_list<QPalette::ColorRole> roles, quint32 colour);
// A frame's or label's look: the back colour on the window and base roles,
// the text colour on the text roles, the back painted only when opaque. The
// button roles stay the desktop's, so scroll bars and inputs inside keep
// their usual look.
void SetColours(QWidget* w, quint32 back, quint32 text, bool opaque);
// The whole widget in one back colour, the buttons inside it included.
void SetBackColour(QWidget* w, quint32 back);
// Every kind of text on the widget in one colour, button captions included.
void SetTextColour(QWidget* w, quint32 text);

// A borderless opaque frame.
QFrame* MakeFrame(QWidget* container, double left, double top, double width, double height,
                  quint32 back = Palette::Orange);

struct LabelLook {
  QFont font;
  // Without a text colour the label keeps its window's colours.
  std::optional<quint32> text = Palette::Black;
  bool transparent = true;
  quint32 back = Palette::White;
  Qt::Alignment align = Qt::AlignLeft;
};

// A plain-text label that wraps between words inside its width, at the
// Windows line height of its font.
QLabel* MakeLabel(QWidget* container, double left, double top, double width, double height, const LabelLook& look,
                  const QString& text = QString());

// A picture at its natural size from the top left corner, or stretched over
// the whole place.
QLabel* MakePicture(QWidget* container, double left, double top, double width, double height, const QPixmap& picture,
                    bool stretched = false);

struct ButtonLook {
  quint32 fill = Palette::Orange;
  quint32 hover = Palette::LightOrange;
  double cornerW = ORVButton::DefaultCornerPercent;
  double cornerH = ORVButton::DefaultCornerPercent;
  QFont font = Units::MakeFont(QStringLiteral("MS Sans Serif"), 8.25);
  quint32 text = Palette::White;
  int lines = 1;
};

ORVButton* MakeButton(QWidget* container, double left, double top, double width, double height, const ButtonLook& look,
                      const QString& caption = QString());

}  // namespace FormKit
