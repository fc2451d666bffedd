// Names ending in .DOV that are no file: a FIFO (which would hang a reader
// until some program writes to it), a socket. The File panel's list leaves them
// out, and Read of one empties the grid at once, as for a file that cannot be read.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "window_fixture.h"

class FifoTest : public WindowTest {};

TEST_F(FifoTest, AFifoOrSocketIsNotListedAndReadingOneDoesNotWait) {
    ASSERT_EQ(::mkfifo((dir / "Pipe.DOV").c_str(), 0600), 0) << std::strerror(errno);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "Socket.DOV").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    PutFile("Plan.DOV", "PC,001,08,30,15,25\r\n");

    EXPECT_EQ(ScheduleFileNames(unit_File::App.Path), std::vector<std::u16string>{u"Plan.DOV"});

    for (const char* name : {"Pipe", "Socket"}) {
        SCOPED_TRACE(name);
        SetEntry(1, u"PC", u"08", u"30", u"15", u"25");
        Click(Button("btn_File"));
        auto* box = Get<QComboBox>("cmb_File");
        box->setFocus();
        box->clearEditText();
        QTest::keyClicks(box, name);
        TBoxWatcher boxes;
        Click(Button("btn_Read"));  // returns: a hang here ends the test program by its time limit
        QTest::qWait(20);
        EXPECT_TRUE(boxes.Texts.empty());
        EXPECT_EQ(unit_File::Prg[1], unit_File::TProgram{}) << "the table is emptied as for a file that cannot be read";
    }
    ::close(socket);
}
