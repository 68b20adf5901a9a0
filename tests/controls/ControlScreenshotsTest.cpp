// Pictures of the drawn controls as the windows show them, written to the
// build folder's screenshots/ for a person to look at, with their key
// pixels checked: the parent showing at the cut corners, the fill colours of
// both looks, a picture, a link and the scroll knob's travel.
#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "controls/LinkCursors.h"
#include "controls/ORVButton.h"
#include "controls/ORVDisplayBox.h"
#include "controls/Units.h"
#include "doubles/FakeControlTimer.h"
#include "support/Screenshots.h"

namespace {

QImage Shot(QWidget& w, const QString& name) {
  const QImage image = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(image.save(ScreenshotPath(name))) << name.toStdString();
  return image;
}

QColor Bgr(quint32 c) { return Units::ToQColor(c); }

constexpr quint32 DarkBlue = 7998482;
constexpr quint32 Orange = 365306;
constexpr quint32 LightOrange = 10213117;
constexpr quint32 Amber = 5289980;

}  // namespace

TEST(ControlScreenshots, ButtonPairInBothLooks) {
  QWidget host;
  host.resize(120, 50);
  host.setAutoFillBackground(true);
  QPalette pal = host.palette();
  pal.setColor(QPalette::Window, Bgr(DarkBlue));
  host.setPalette(pal);
  // A bottom button: the frame 30 twips larger on every side, behind the face.
  auto* frame = new ORVButton(&host);
  frame->setGeometry(Units::TwipsToPixelRect(270, 150, 1185, 450));
  frame->SetFillColour(LightOrange);
  frame->SetOverFillColour(LightOrange);
  auto* face = new ORVButton(&host);
  face->setGeometry(Units::TwipsToPixelRect(300, 180, 1125, 390));
  face->SetOverFillColour(Amber);
  face->SetFont(Units::MakeFont("Arial", 9.75, true));
  face->SetTextColour(0);
  face->SetCaption("CLOSE");
  face->Refresh();
  host.show();

  const QImage plain = Shot(host, "button-normal.png");
  face->InformOfChildMouseMove();
  const QImage hovered = Shot(host, "button-hover.png");

  // At the frame's cut corner the window shows; at the face's, the frame.
  EXPECT_EQ(plain.pixelColor(18, 10), Bgr(DarkBlue));
  EXPECT_EQ(plain.pixelColor(18 + 78, 10 + 29), Bgr(DarkBlue));
  EXPECT_EQ(plain.pixelColor(20, 12), Bgr(LightOrange));
  // The face's left band, away from the caption: orange, amber while hovered.
  EXPECT_EQ(plain.pixelColor(22, 25), Bgr(Orange));
  EXPECT_EQ(hovered.pixelColor(22, 25), Bgr(Amber));
  EXPECT_EQ(hovered.pixelColor(18, 10), Bgr(DarkBlue));
  // The caption is drawn somewhere in the middle of the face.
  bool captionInk = false;
  for (int x = 30; x < 85 && !captionInk; ++x)
    for (int y = 15; y < 35 && !captionInk; ++y) captionInk = plain.pixelColor(x, y) == QColor(0, 0, 0);
  EXPECT_TRUE(captionInk);

  // On its own the button leaves its corners untouched.
  QImage alone(face->size(), QImage::Format_ARGB32);
  alone.fill(Qt::transparent);
  face->render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
  for (QPoint corner : {QPoint(0, 0), QPoint(74, 0), QPoint(0, 25), QPoint(74, 25)})
    EXPECT_EQ(qAlpha(alone.pixel(corner)), 0) << corner.x() << "," << corner.y();
  EXPECT_EQ(alone.pixelColor(37, 1), Bgr(Amber));
}

TEST(ControlScreenshots, DisplayBoxWithTextPictureLinkAndScrollBar) {
  auto timer = std::make_unique<FakeControlTimer>();
  ORVDisplayBox box(nullptr, std::move(timer));
  box.resize(400, 220);
  QPixmap separator(120, 8);
  separator.fill(QColor(250, 146, 5));
  box.AddImage("Seperator", separator);

  box.DeleteAll();
  box.DefaultFontSize(14);
  box.DefaultFontBold(true);
  box.DefaultBackTransparent(true);
  box.Append("Important update available");
  box.DefaultFontSize(12);
  box.DefaultFontBold(false);
  box.AppendNewline();
  box.AppendNewline();
  box.Append(
      "A new version of your product is ready. It fixes the printing of long reports "
      "and speeds up the start of the program.<br>Please close the product before upgrading.");
  box.AppendNewline();
  box.Append("Seperator", "", true);
  box.AppendNewline();
  box.DefaultFontColour(Units::Rgb(0, 0, 215));
  box.DefaultFontUnderline(true);
  box.Append("more info...", "http://www.example.com/");
  box.DefaultFontColour(0);
  box.DefaultFontUnderline(false);
  for (int i = 1; i <= 12; ++i) {
    box.AppendNewline();
    box.Append(QStringLiteral("    Earlier message %1").arg(i));
  }
  box.show();
  box.Refresh();
  ASSERT_TRUE(box.ScrollVisible());

  const QImage top = Shot(box, "displaybox-top.png");
  // The long text wrapped onto several lines, within the usable width.
  const DisplayCell& text = box.Rows()[2].Cells[0];
  const double line = Units::PixelsToTwips(QFontMetrics(Units::MakeFont("Arial", 12)).height());
  EXPECT_GE(text.Y2 - text.Y1, 3 * line);
  EXPECT_EQ(text.X2, box.GetUsableWidth());
  // The picture at its place, about 3 % under its natural size.
  const DisplayCell& picture = box.Rows()[3].Cells[0];
  EXPECT_NEAR(picture.X2 - picture.X1, 120 * 2540.0 / 96 / 1.82, 0.01);
  EXPECT_EQ(top.pixelColor(static_cast<int>(picture.X1 / 15) + 5, static_cast<int>(picture.Y1 / 15) + 3),
            QColor(250, 146, 5));
  // The link's underline in its colour.
  const DisplayCell& link = box.Rows()[4].Cells[0];
  bool linkInk = false;
  for (int x = static_cast<int>(link.X1 / 15); x < link.X2 / 15 && !linkInk; ++x)
    for (int y = static_cast<int>(link.Y1 / 15); y < link.Y2 / 15 && !linkInk; ++y)
      linkInk = top.pixelColor(x, y) == QColor(0, 0, 215);
  EXPECT_TRUE(linkInk);

  // The scroll bar: the track, the knob at the top, then at the bottom.
  const QRectF track = box.ScrollBackgroundRect();
  const QRectF knobTop = box.ScrollKnobRect();
  EXPECT_EQ(knobTop.top(), 285);
  const int kx = static_cast<int>(knobTop.center().x() / 15);
  const int trackEdgeX = static_cast<int>(track.left() / 15) + 1;
  EXPECT_EQ(top.pixelColor(trackEdgeX, 100), Bgr(DarkBlue));
  EXPECT_EQ(top.pixelColor(kx, static_cast<int>(knobTop.center().y() / 15)), QColor(255, 255, 255));
  const int knobBottomY = static_cast<int>((3300 - 585 + 112) / 15);
  EXPECT_EQ(top.pixelColor(kx, knobBottomY), Bgr(DarkBlue));

  short end = 35, shift = 0;
  box.UserControl_KeyDown(end, shift);
  const QImage bottom = Shot(box, "displaybox-end.png");
  EXPECT_EQ(box.ScrollKnobRect().top(), 3300 - 585);
  EXPECT_EQ(bottom.pixelColor(kx, knobBottomY), QColor(255, 255, 255));
  EXPECT_EQ(bottom.pixelColor(kx, static_cast<int>(knobTop.center().y() / 15)), Bgr(DarkBlue));
}

TEST(ControlScreenshots, LinkCursorPictures) {
  QImage sheet(80, 40, QImage::Format_RGB32);
  sheet.fill(QColor(200, 200, 200));
  QPainter p(&sheet);
  p.drawImage(4, 4, LinkCursors::Picture(101));
  p.drawImage(44, 4, LinkCursors::Picture(102));
  p.end();
  EXPECT_TRUE(sheet.scaled(320, 160).save(ScreenshotPath("link-cursors.png")));
}
