// The display box drawn pixel for pixel as the reference renders show it:
// the message list, the history, long message contents in the main
// window's and the pop-up's box, links, pictures, wraps at the exact edge
// of the room, content exactly as high as the box, and content, size and
// pictures changed after a paint, each at the top, after lines, after
// pages, at a dragged fractional position and at the end.
// fixtures/display-renders.txt holds, for every render, a checksum of its
// pixels, the scroll values and the recorded boxes of the clickable cells.
//
// VASKOR_WRITE_DISPLAY_RENDERS=1 writes the references from this build
// instead of comparing (for a deliberate change of the look); the renders
// themselves then go to screenshots/render-*.png, as does every render
// that differs from its reference.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QMap>
#include <memory>

#include "ControlEvents.h"
#include "controls/ORVButton.h"
#include "controls/ORVDisplayBox.h"
#include "controls/Units.h"
#include "doubles/FakeControlTimer.h"
#include "support/DisplayScenes.h"
#include "support/Screenshots.h"

namespace {

const QString References = QStringLiteral(VASKOR_SOURCE_DIR "/tests/controls/fixtures/display-renders.txt");

// Two decimals, and no sign on a zero (a position of -0 draws as 0).
QString Twips(double v) { return QString::number(v + 0.0, 'f', 2); }

// A checksum of the picture's pixels, row by row, without the padding.
QString PixelSum(const QImage& image) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height()));
  for (int y = 0; y < image.height(); ++y)
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
  return QString::fromLatin1(hash.result().toHex().left(24));
}

struct Render {
  QString name;
  QImage image;
  QString state;
};

// One box on the fake clock; Shot paints it as the screen would after a
// Refresh and keeps the picture and the state.
class Scene {
 public:
  Scene(const QString& name, int w, int h, std::vector<Render>& out, bool pictures = true) : name_(name), out_(out) {
    box = std::make_unique<ORVDisplayBox>(nullptr, std::make_unique<FakeControlTimer>());
    box->resize(w, h);
    if (pictures) DisplayScenes::AddPictures(*box);
    box->show();
  }
  void Shot(const QString& step) {
    box->Refresh();
    Render r;
    r.name = name_ + u'-' + step;
    r.image = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QString state = QStringLiteral("pixels %1 pos %2 max %3 bar %4 knob %5")
                        .arg(PixelSum(r.image))
                        .arg(Twips(box->ScrollPos()))
                        .arg(Twips(box->MaxScroll()))
                        .arg(box->ScrollVisible() ? 1 : 0)
                        .arg(Twips(box->ScrollKnobRect().top()));
    for (int r0 = 0; r0 < box->Rows().size(); ++r0)
      for (int c = 0; c < box->Rows()[r0].Cells.size(); ++c) {
        const DisplayCell& cell = box->Rows()[r0].Cells[c];
        if (!cell.Clickable) continue;
        state += QStringLiteral(" | %1.%2 %3 %4 %5 %6")
                     .arg(r0)
                     .arg(c)
                     .arg(Twips(cell.X1))
                     .arg(Twips(cell.Y1))
                     .arg(Twips(cell.X2))
                     .arg(Twips(cell.Y2));
      }
    r.state = state;
    out_.push_back(r);
  }
  void Key(short code) {
    short shift = 0;
    box->UserControl_KeyDown(code, shift);
    box->UserControl_KeyUp(code, shift);
  }
  void PageDown() { Key(34); }
  void End() { Key(35); }
  void Home() { Key(36); }
  // The knob dragged by dy pixels: a position that is no multiple of a step.
  void Drag(double dy) {
    ORVButton* knob = box->ScrollKnob();
    ControlEvents::Move(knob, {5, 5});
    ControlEvents::Press(knob, {5, 5});
    ControlEvents::Mouse(knob, QEvent::MouseMove, {5, 5 + dy}, Qt::NoButton, Qt::LeftButton);
    ControlEvents::Release(knob, {5, 5 + dy});
  }

  std::unique_ptr<ORVDisplayBox> box;

 private:
  QString name_;
  std::vector<Render>& out_;
};

QString LongContents(int words, unsigned seed) {
  // Breaks as the server sends them: "<br>" marks, CR LF, and a blank line first.
  QStringList parts;
  int done = 0;
  int n = 0;
  while (done < words) {
    const int take = std::min(words - done, 9 + (n * 13) % 31);
    parts << DisplayScenes::Words(take, seed + static_cast<unsigned>(n));
    done += take;
    ++n;
  }
  QString out = QStringLiteral("<br><br>");
  for (int i = 0; i < parts.size(); ++i) {
    if (i) out += (i % 3 == 2) ? QStringLiteral("\r\n") : QStringLiteral("<br>");
    out += parts[i];
  }
  return out;
}

void MessageListScene(std::vector<Render>& out) {
  Scene s("list", 600, 206, out);
  DisplayScenes::MessageList(*s.box, DisplayScenes::SampleMessages(25));
  s.Shot("top");
  s.box->DownButton_Press();
  s.Shot("line1");
  s.box->DownButton_Press();
  s.box->DownButton_Press();
  s.Shot("line3");
  s.PageDown();
  s.Shot("page1");
  s.PageDown();
  s.Shot("page2");
  s.Drag(37);
  s.Shot("drag");
  s.End();
  s.Shot("end");
  s.box->UpButton_Press();
  s.Shot("end-line-up");
  s.Home();
  s.Shot("home");
  // The same box made narrower while scrolled: the content wraps anew.
  s.PageDown();
  s.box->resize(450, 206);
  s.Shot("resized");
  // Cells appended to the content already shown.
  s.box->AppendNewline();
  s.box->Append(
      QStringLiteral("A row added afterwards, long enough to wrap onto a second line of the box "
                     "at this width, with a link"));
  s.box->Append(QStringLiteral(" here"), QStringLiteral("http://www.example.com/added"));
  s.End();
  s.Shot("appended");
  // New, short content after a scrolled one: the bar goes, back to the top.
  s.box->DeleteAll();
  s.box->Append(QStringLiteral("Nothing new."));
  s.Shot("replaced");
}

void HistoryScene(std::vector<Render>& out) {
  Scene s("history", 600, 206, out);
  DisplayScenes::MessageHistory(*s.box, DisplayScenes::SampleMessages(20));
  s.Shot("top");
  s.PageDown();
  s.Shot("page1");
  s.Drag(53);
  s.Shot("drag");
  s.End();
  s.Shot("end");
}

void ContentsScenes(std::vector<Render>& out) {
  const QString title = QStringLiteral("Important: version 8.1 of Ostrevia Writer");
  const QString subtitle = QStringLiteral(
      "Read this before you install the update on a computer that shares its "
      "files with others");
  const QString link = QStringLiteral("http://www.ostrevia.example/notes/8.1");
  {
    Scene s("contents", 600, 206, out);
    DisplayScenes::MessageContents(*s.box, title, subtitle, LongContents(400, 11), link);
    s.Shot("top");
    s.box->DownButton_Press();
    s.Shot("line1");
    s.PageDown();
    s.Shot("page1");
    s.Drag(71);
    s.Shot("drag");
    s.End();
    s.Shot("end");
  }
  {
    Scene s("popup", 564, 261, out);
    DisplayScenes::MessageContents(*s.box, title, subtitle, LongContents(120, 29), link);
    s.Shot("top");
    s.End();
    s.Shot("end");
  }
  {
    // A narrow box: many words longer than the room.
    Scene s("narrow", 180, 120, out);
    DisplayScenes::MessageContents(
        *s.box, title, subtitle,
        QStringLiteral("Incomprehensibilities and counterrevolutionaries meet internationalisation<br>") +
            LongContents(60, 3),
        link);
    s.Shot("top");
    s.PageDown();
    s.Shot("page1");
    s.End();
    s.Shot("end");
  }
}

// Wraps at the exact edge: the box is as wide as one text plus the track, so
// that text is exactly as wide as the room.
void EdgeScene(std::vector<Render>& out) {
  const QString exact = QStringLiteral("This line of text is exactly as wide as the room left");
  const int px = QFontMetrics(Units::MakeFont("Arial", 12)).horizontalAdvance(exact);
  Scene s("edges", px + 21, 206, out);
  ORVDisplayBox& b = *s.box;
  b.DeleteAll();
  b.Append(exact);  // right = U: not split
  b.AppendNewline();
  b.Append(exact + u'!');  // one character more: the last word moves down
  b.AppendNewline();
  b.Append(exact + QStringLiteral(" and more"));  // fits only without its space
  b.AppendNewline();
  b.Append(
      QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis-and-more-and-more-and-more "
                     "runs past the edge, then the words wrap as usual"));
  b.AppendNewline();
  b.Append(QStringLiteral("Indented:   "));
  b.Append(
      QStringLiteral("every continuation line of this cell starts at the cell's own left edge, "
                     "not at the box's"));
  b.AppendNewline();
  b.Append(exact.left(exact.size() - 4));
  b.Append(QStringLiteral("wordy second"));  // its first word does not fit where it starts
  b.AppendNewline();
  b.Append(QStringLiteral("Bang"), QString(), true, /*IsBackgroundX=*/true);
  b.Append(QStringLiteral("text drawn over the picture"));
  b.AppendNewline();
  b.Append(QStringLiteral("Nothing"), QString(), true);  // a name that is not registered
  b.Append(QStringLiteral("after a missing picture"));
  b.AppendNewline();
  b.DefaultBackTransparent(false);
  b.DefaultBackColour(Units::Rgb(220, 235, 255));
  b.Append(QStringLiteral("Opaque boxes behind every part of a wrapped text: ") + DisplayScenes::Words(20, 5));
  b.DefaultBackColour(Units::Rgb(255, 230, 200));
  b.Append(QStringLiteral(" and the next cell"));
  b.DefaultBackTransparent(true);
  b.AppendNewline();
  b.Append(QStringLiteral("Kept on its line: ") + DisplayScenes::Words(18, 8), QString(), false, false,
           /*IsBackgroundY=*/true);
  b.Append(QStringLiteral(" over it"));
  b.AppendNewline();
  b.AppendNewline();
  for (qint16 size : {8, 10, 14}) {
    b.DefaultFontSize(size);
    b.DefaultFontItalic(size == 8);
    b.DefaultFontBold(size == 14);
    b.Append(QStringLiteral("Size %1 ").arg(size));
  }
  b.DefaultFontItalic(false);
  b.DefaultFontBold(false);
  b.DefaultFontSize(10);
  b.DefaultFontUnderline(true);
  b.DefaultFontColour(DisplayScenes::TitleBlue);
  b.Append(QStringLiteral("web link"), QStringLiteral("http://www.example.com/"));
  b.Append(QStringLiteral("next link"), QStringLiteral("SHOW MESSAGE DETAILS"));  // shares the edge
  b.DefaultFontUnderline(false);
  b.DefaultFontColour(0);
  b.AppendNewline();
  b.Append(QStringLiteral("<br><br>two marks first\r\nthen a line end<br>and a mark"));
  b.AppendNewline();
  b.AppendNewline();
  s.Shot("top");
  s.PageDown();
  s.Shot("page1");
  s.Drag(29);
  s.Shot("drag");
  s.End();
  s.Shot("end");
}

// Content exactly as high as the box shows no bar; one pixel less of box
// and the bar scrolls by 15 twips.
void FitScenes(std::vector<Render>& out) {
  const int line = QFontMetrics(Units::MakeFont("Arial", 12)).height();
  for (int less : {0, 1}) {
    Scene s(less ? "overflow" : "fits", 300, 11 * 16 + line - less, out);
    s.box->DeleteAll();
    for (int i = 0; i < 11; ++i) s.box->AppendNewline();
    s.box->AppendNewline();
    s.box->Append(QStringLiteral("The last line"));
    s.box->AppendNewline();
    s.Shot("top");
    s.End();
    s.Shot("end");
  }
}

// A picture registered only after the content that names it was painted.
void LatePictureScene(std::vector<Render>& out) {
  Scene s("late-picture", 300, 100, out, /*pictures=*/false);
  s.box->Append(QStringLiteral("Bang"), QString(), true);
  s.box->Append(QStringLiteral(" after the picture"), QStringLiteral("SHOW MESSAGE DETAILS"));
  s.Shot("missing");
  s.box->AddImage(QStringLiteral("Bang"), DisplayScenes::Bang());
  s.Shot("added");
}

std::vector<Render> AllRenders() {
  std::vector<Render> out;
  MessageListScene(out);
  HistoryScene(out);
  ContentsScenes(out);
  EdgeScene(out);
  FitScenes(out);
  LatePictureScene(out);
  return out;
}

QString StatesText(const std::vector<Render>& renders) {
  QString text;
  for (const Render& r : renders) text += r.name + QStringLiteral(": ") + r.state + u'\n';
  return text;
}

}  // namespace

TEST(DisplayBoxRenders, IdenticalToTheReferences) {
  const std::vector<Render> renders = AllRenders();
  if (qEnvironmentVariableIsSet("VASKOR_WRITE_DISPLAY_RENDERS")) {
    for (const Render& r : renders) ASSERT_TRUE(r.image.save(ScreenshotPath("render-" + r.name + ".png")));
    QFile file(References);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(StatesText(renders).toUtf8());
    GTEST_SKIP() << "references written to " << References.toStdString();
  }

  QFile file(References);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QMap<QString, QString> expected;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
    expected.insert(line.section(QStringLiteral(": "), 0, 0), line.section(QStringLiteral(": "), 1));
  EXPECT_EQ(expected.size(), static_cast<qsizetype>(renders.size()));
  for (const Render& r : renders) {
    SCOPED_TRACE(r.name.toStdString());
    ASSERT_TRUE(expected.contains(r.name)) << "no reference";
    if (r.state == expected.value(r.name)) continue;
    r.image.save(ScreenshotPath("render-" + r.name + ".png"));
    EXPECT_EQ(r.state.toStdString(), expected.value(r.name).toStdString())
        << "this build's render is in screenshots/render-" << r.name.toStdString() << ".png";
  }
}
