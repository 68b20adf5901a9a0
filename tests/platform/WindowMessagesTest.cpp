// A posted window message reaches the window of another X client as a
// client message carrying number, word and long; a private Xvfb server
// plays the display.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <cstring>

#include "platform/x11/WindowMessages.h"
#include "support/ScopedEnv.h"
#include "support/XvfbServer.h"

namespace {

TEST(WindowMessages, PostReachesTheWindowOfAnotherClient) {
  XvfbServer server;
  ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();
  ScopedEnv display("DISPLAY", server.DisplayName());

  // The product is a client of its own: a message reaches the client that
  // made the window.
  xcb_connection_t* product = xcb_connect(server.DisplayName().constData(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(product));
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(product)).data;
  const xcb_window_t window = xcb_generate_id(product);
  xcb_create_window(product, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  xcb_flush(product);
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(product,
                            xcb_intern_atom(product, 0, uint16_t(std::strlen(WindowMessages::MessageAtomName)),
                                            WindowMessages::MessageAtomName),
                            nullptr);
  ASSERT_NE(atom, nullptr);
  // The server has the window before the post goes out.
  std::free(xcb_get_geometry_reply(product, xcb_get_geometry(product, window), nullptr));

  EXPECT_TRUE(WindowMessages::PostMessage(window, 7641, 105, 0x564B5455));

  xcb_client_message_event_t received{};
  bool got = false;
  QElapsedTimer clock;
  clock.start();
  while (!got && clock.elapsed() < 5000) {
    xcb_generic_event_t* event = xcb_poll_for_event(product);
    if (!event) {
      QThread::msleep(5);
      continue;
    }
    if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
      std::memcpy(&received, event, sizeof received);
      got = true;
    }
    std::free(event);
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(received.window, window);
  EXPECT_EQ(received.type, atom->atom);
  EXPECT_EQ(received.format, 32);
  EXPECT_EQ(received.data.data32[0], 7641u);
  EXPECT_EQ(received.data.data32[1], 105u);
  EXPECT_EQ(received.data.data32[2], 0x564B5455u);

  // A window that is gone is reported as not reached.
  xcb_destroy_window(product, window);
  std::free(xcb_get_input_focus_reply(product, xcb_get_input_focus(product), nullptr));
  EXPECT_FALSE(WindowMessages::PostMessage(window, 7641, 105, 1));
  std::free(atom);
  xcb_disconnect(product);
}

TEST(WindowMessages, WithoutADisplayNothingIsPosted) {
  ScopedEnv display("DISPLAY", QByteArray());
  EXPECT_FALSE(WindowMessages::PostMessage(0x400001, 7641, 105, 1));
}

TEST(WindowMessages, TheFakeRecordsInsteadOfPosting) {
  ScopedEnv display("DISPLAY", QByteArray());
  WindowMessages::StartRecordingForTesting();
  EXPECT_TRUE(WindowMessages::PostMessage(7, 1, 2, 3));
  const QList<WindowMessages::PostedMessage> expected{{7, 1, 2, 3}};
  EXPECT_EQ(WindowMessages::RecordedForTesting(), expected);
  WindowMessages::StopRecordingForTesting();
  EXPECT_FALSE(WindowMessages::PostMessage(7, 1, 2, 3));
  EXPECT_TRUE(WindowMessages::RecordedForTesting().isEmpty());
}

}  // namespace
