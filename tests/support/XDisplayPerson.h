// A person in front of an X display (the tests' private Xvfb): finds a
// window by its title, looks at it (its picture, as the screen shows it),
// moves and clicks the pointer and types on the keyboard through the XTEST
// extension, as real input that the program under test cannot tell from a
// person's, and closes a window as a window manager asks it to.
#pragma once
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>

struct xcb_connection_t;

class XDisplayPerson {
 public:
  explicit XDisplayPerson(const QByteArray& displayName);
  ~XDisplayPerson();
  XDisplayPerson(const XDisplayPerson&) = delete;
  XDisplayPerson& operator=(const XDisplayPerson&) = delete;

  bool IsConnected() const { return connection_ != nullptr; }
  // The top-level window with this title that is on the screen; 0 if none.
  quint32 ShownWindowTitled(const QString& title);
  // The window is mapped and all its parents are: it is on the screen.
  bool IsShown(quint32 window);
  // The window's place on the screen; empty when it does not exist.
  QRect ScreenRect(quint32 window);
  // What the screen shows of the window (windows above it included).
  QImage Look(quint32 window);
  // Moves the pointer there and clicks the left button, in screen pixels.
  bool Click(const QPoint& at);
  // Moves the pointer there, in screen pixels.
  bool MoveTo(const QPoint& at);
  // Types the text (printable ASCII), with Shift where the keyboard needs it.
  bool Type(const QString& text);
  // Presses and releases the key of an X key symbol (XK_Return 0xff0d, ...).
  bool PressKey(quint32 keysym);
  // Presses and releases a key while another (a modifier such as
  // XK_Control_L 0xffe3 or XK_Shift_L 0xffe1) is held down.
  bool PressKeyHolding(quint32 heldKeysym, quint32 keysym);
  // The names of the atoms in a window's ATOM list property (such as
  // _NET_WM_ALLOWED_ACTIONS, which a window manager sets); empty without it.
  QStringList AtomNames(quint32 window, const char* property);
  // Asks the window manager to add (or remove) one or two _NET_WM_STATE
  // states of a window, as a pager or a key binding does.
  void AskForState(quint32 window, bool add, const char* state, const char* otherState = nullptr);
  // The window that has the keyboard focus: 0 for none, 1 for PointerRoot.
  quint32 FocusedWindow();
  // WM_DELETE_WINDOW, as a window manager's close button sends it.
  void AskToClose(quint32 window);
  // The smallest rectangle holding every pixel of this colour; empty when
  // the picture shows none.
  static QRect Where(const QImage& picture, const QColor& colour);
  // What a person waits for before a press: the shown window with this
  // title and, in it, a patch of the colour at least `least` in size. Gives
  // the window and the patch's place in it, or 0 and an empty place when
  // none came within the time.
  struct Sight {
    quint32 window = 0;
    QRect where;
  };
  Sight WaitToSee(const QString& title, const QColor& colour, const QSize& least, int timeoutMs);

 private:
  quint32 Atom(const char* name);
  // Sends a 32-bit client message about window to the window to.
  void SendMessage(quint32 to, quint32 eventMask, quint32 window, const char* type, const std::array<quint32, 5>& data);
  bool FakeInput(quint8 type, quint8 detail, const QPoint& at);
  // The key that gives the symbol, and whether Shift must be held for it;
  // keycode 0 when the keyboard has no such key.
  struct Key {
    quint8 keycode = 0;
    bool shift = false;
  };
  Key KeyFor(quint32 keysym);
  bool Stroke(const Key& key);

  xcb_connection_t* connection_ = nullptr;
  quint32 root_ = 0;
  QByteArray display_;
};
