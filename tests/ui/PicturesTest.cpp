// The picture generator, run as the build runs it: every picture the windows
// load is written with the size of the control that shows it (15 twips a
// pixel), the display pictures as Windows bitmaps that the program folder
// lookup finds whatever the case, and the background with the window's
// colours where its design fixes them.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/files/VirtualDrive.h"

namespace {

struct Expected {
  const char* file;
  int widthTwips;
  int heightTwips;
};

// Sizes of the controls that show the pictures; the display pictures have no
// control and keep the sizes the display lays them out by.
const Expected kPictures[] = {
    {"Background.png", 9600, 7200},  // the whole window
    {"Logo.png", 3405, 810},         // Image1, also the post wizard's header
    {"Dish.png", 1470, 1335},        // Image2 of the connecting overlay
    {"Tower0.png", 2370, 3075},      // TowerPic(0) to (3)
    {"Tower1.png", 2400, 3075},
    {"Tower2.png", 2460, 3075},
    {"Tower3.png", 2460, 3075},
    {"Wave.png", 855, 1515},            // WavePic(0) to (4)
    {"RadioOff.png", 180, 180},         // RadioImageA0
    {"RadioOn.png", 180, 180},          // RadioImageA1
    {"LocationHeader.png", 3000, 870},  // the location dialog's Image3
    {"LocationButton.png", 1125, 330},  // and its Image2 behind the finishing label
    {"VaskorIcon.png", 480, 480},
    {"HandPointer.png", 480, 480},
    {"Bang.bmp", 240, 240},
    {"Link.bmp", 240, 240},
    {"MessageSeperator.bmp", 8700, 150},  // fits the display's usable width
    {"ButtonLeftCurve.bmp", 150, 285},    // as high as a 12-point line of the display
    {"ButtonRightCurve.bmp", 150, 285},
};

constexpr int kTwipsPerPixel = 15;

QString Generator() { return QStringLiteral(VASKOR_BIN_DIR) + "/vkt-makepictures"; }

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::exists(Generator())) << "build the target vkt-makepictures";
    ASSERT_TRUE(dir_.isValid());
    QProcess run;
    run.start(Generator(), {dir_.path(), "--sheet", dir_.filePath("sheet.png")});
    ASSERT_TRUE(run.waitForFinished(60000)) << "the generator did not finish";
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  }
  QString Path(const char* file) const { return dir_.filePath(QString::fromLatin1(file)); }

  QTemporaryDir dir_;
};

TEST_F(Pictures, EveryPictureHasTheSizeOfItsControl) {
  for (const Expected& e : kPictures) {
    QImageReader reader(Path(e.file));
    const QSize size = reader.size();
    EXPECT_EQ(size, QSize(e.widthTwips / kTwipsPerPixel, e.heightTwips / kTwipsPerPixel)) << e.file;
    const QByteArray format = QFileInfo(e.file).suffix().toLatin1();
    EXPECT_EQ(reader.format(), format) << e.file;
  }
  const QStringList written = QDir(dir_.path()).entryList({"*.png", "*.bmp"}, QDir::Files);
  EXPECT_EQ(written.size(), int(std::size(kPictures)) + 1) << written.join(' ').toStdString();  // and the sheet
  EXPECT_FALSE(QImage(Path("sheet.png")).isNull());
}

TEST_F(Pictures, DisplayPicturesAreWindowsBitmapsFoundWithoutCase) {
  for (const char* file :
       {"Bang.bmp", "Link.bmp", "MessageSeperator.bmp", "ButtonLeftCurve.bmp", "ButtonRightCurve.bmp"}) {
    QFile bmp(Path(file));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly)) << file;
    const QByteArray header = bmp.read(54);
    ASSERT_EQ(header.size(), 54) << file;
    EXPECT_EQ(header.left(2), "BM") << file;
    EXPECT_EQ(quint8(header[28]) | quint8(header[29]) << 8, 24) << file;  // bits per pixel, no alpha
    // 96 dots per inch: the display box scales a picture by its natural size.
    const int perMetre = quint8(header[38]) | quint8(header[39]) << 8 | quint8(header[40]) << 16;
    EXPECT_EQ(perMetre, 3780) << file;
    const QString windowsPath = VirtualDrive::ToWindowsPath(dir_.path()) + "\\" + QString(file).toUpper();
    EXPECT_TRUE(QFile::exists(VirtualDrive::ToLinuxPath(windowsPath))) << windowsPath.toStdString();
  }
}

TEST_F(Pictures, BackgroundCarriesTheWindowColours) {
  const QImage background(Path("Background.png"));
  ASSERT_FALSE(background.isNull());
  const QColor orange(250, 146, 5), darkBlue(18, 12, 122);
  EXPECT_EQ(background.pixelColor(320, 40), darkBlue);  // header band
  EXPECT_EQ(background.pixelColor(320, 87), darkBlue);  // its last row
  EXPECT_EQ(background.pixelColor(320, 88), orange);    // body
  EXPECT_EQ(background.pixelColor(320, 470), orange);
  // Raised bevel: lighter top and left, darker right and bottom edge.
  EXPECT_GT(background.pixelColor(0, 240).lightness(), orange.lightness());
  EXPECT_GT(background.pixelColor(320, 0).lightness(), darkBlue.lightness());
  EXPECT_LT(background.pixelColor(639, 240).lightness(), orange.lightness());
  EXPECT_LT(background.pixelColor(320, 479).lightness(), orange.lightness());
  EXPECT_EQ(background.pixelColor(3, 240), orange);  // the bevel is 3 pixels
  // The drag bar's grip: lighter lines near the top of the band.
  EXPECT_GT(background.pixelColor(300, 6).lightness(), darkBlue.lightness());
  EXPECT_EQ(background.pixelColor(300, 7), darkBlue);
}

// The wave group's three arcs lie whole inside the picture: nothing drawn
// touches an edge, and the middle row crosses each arc once.
TEST_F(Pictures, TheWaveArcsLieWholeInsideThePicture) {
  const QImage wave(Path("Wave.png"));
  ASSERT_FALSE(wave.isNull());
  const QColor orange(250, 146, 5);
  const int w = wave.width(), h = wave.height();
  for (int x = 0; x < w; ++x) {
    EXPECT_EQ(wave.pixelColor(x, 0), orange) << "top edge at " << x;
    EXPECT_EQ(wave.pixelColor(x, h - 1), orange) << "bottom edge at " << x;
  }
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(wave.pixelColor(0, y), orange) << "left edge at " << y;
    EXPECT_EQ(wave.pixelColor(w - 1, y), orange) << "right edge at " << y;
  }
  int arcs = 0;
  bool onArc = false;
  for (int x = 0; x < w; ++x) {
    const bool drawn = wave.pixelColor(x, h / 2) != orange;
    arcs += drawn && !onArc;
    onArc = drawn;
  }
  EXPECT_EQ(arcs, 3);
}

TEST_F(Pictures, ButtonCurvesJoinTheVersionButtonsNavy) {
  // The flat side meets a navy text cell; the round side fades into white.
  const QColor navy(0, 0, 128), white(255, 255, 255);
  const QImage left(Path("ButtonLeftCurve.bmp")), right(Path("ButtonRightCurve.bmp"));
  EXPECT_EQ(left.pixelColor(9, 9), navy);
  EXPECT_EQ(right.pixelColor(0, 9), navy);
  EXPECT_EQ(left.pixelColor(0, 0), white);
  EXPECT_EQ(right.pixelColor(9, 18), white);
}

TEST(PicturesOfTheBuild, LieInTheProgramFolder) {
  // The build draws them beside the executables, where the windows load them.
  for (const Expected& e : kPictures) {
    const QString path = QStringLiteral(VASKOR_BIN_DIR) + "/" + e.file;
    EXPECT_EQ(QImageReader(path).size(), QSize(e.widthTwips / kTwipsPerPixel, e.heightTwips / kTwipsPerPixel))
        << path.toStdString();
  }
}

}  // namespace
