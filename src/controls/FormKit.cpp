// The kit's widget makers and the palette roles they colour through.
#include "controls/FormKit.h"

#include <QFrame>

#include "controls/DesignLabel.h"

namespace FormKit {

// The place is relative to the parent's top left corner, as setGeometry takes it. At 15 twips to a
// pixel, a width of 1500 twips gives 100 pixels.
void Place(QWidget* w, double left, double top, double width, double height) {
  w->setGeometry(Units::TwipsToPixelRect(left, top, width, height));
}

// Works on a copy of the widget's palette, so roles not listed keep their colours. setColor
// without a group covers the active, inactive and disabled states alike, so a disabled widget does
// not change colour.
void SetRoles(QWidget* w, std::initializer_list<QPalette::ColorRole> roles, quint32 colour) {
  QPalette pal = w->palette();
  for (QPalette::ColorRole role : roles) pal.setColor(role, Units::ToQColor(colour));
  w->setPalette(pal);
}

void SetColours(QWidget* w, quint32 back, quint32 text, bool opaque) {
  SetRoles(w, {QPalette::Window, QPalette::Base}, back);
  SetRoles(w, {QPalette::WindowText, QPalette::Text}, text);
  w->setAutoFillBackground(opaque);
}

// Without the auto fill a child widget would let its parent show through instead of painting the
// new colour.
void SetBackColour(QWidget* w, quint32 back) {
  SetRoles(w, {QPalette::Window, QPalette::Base, QPalette::Button}, back);
  w->setAutoFillBackground(true);
}

void SetTextColour(QWidget* w, quint32 text) {
  SetRoles(w, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}, text);
}

QFrame* MakeFrame(QWidget* container, double left, double top, double width, double height, quint32 back) {
  auto* f = new QFrame(container);
  f->setFrameShape(QFrame::NoFrame);
  SetColours(f, back, Palette::Black, true);
  Place(f, left, top, width, height);
  return f;
}

QLabel* MakeLabel(QWidget* container, double left, double top, double width, double height, const LabelLook& look,
                  const QString& text) {
  auto* l = new DesignLabel(container);
  // Plain text keeps Qt from guessing at markup: a text holding "<b>" shows those characters.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setFont(look.font);
  l->setAlignment(look.align | Qt::AlignTop);
  l->setMargin(0);
  // Without a text colour the whole call is skipped, so the look's back colour and its transparent
  // flag have no effect either.
  if (look.text) SetColours(l, look.back, *look.text, !look.transparent);
  Place(l, left, top, width, height);
  l->setText(text);
  return l;
}

// An unstretched picture larger than its place is cut at the right and bottom, because it is
// aligned to the top left.
QLabel* MakePicture(QWidget* container, double left, double top, double width, double height, const QPixmap& picture,
                    bool stretched) {
  auto* p = new QLabel(container);
  p->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  p->setScaledContents(stretched);
  p->setPixmap(picture);
  Place(p, left, top, width, height);
  return p;
}

ORVButton* MakeButton(QWidget* container, double left, double top, double width, double height, const ButtonLook& look,
                      const QString& caption) {
  auto* b = new ORVButton(container);
  Place(b, left, top, width, height);
  b->SetCornerWPercent(look.cornerW);
  b->SetCornerHPercent(look.cornerH);
  b->SetFillColour(look.fill);
  b->SetOverFillColour(look.hover);
  b->SetFont(look.font);
  b->SetTextColour(look.text);
  b->SetNumLinesOfText(look.lines);
  b->SetCaption(caption);
  // SetNumLinesOfText, SetFont and SetCaption do not move the caption, and the corner setters laid
  // it out before these values were known. This last layout centres it for the final font, lines
  // and text.
  b->Refresh();
  return b;
}

}  // namespace FormKit
