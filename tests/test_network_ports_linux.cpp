// dov send over network ports, against real parts on loopback: ser2net in raw
// and in telnet/RFC 2217 mode in front of a pseudo-terminal with the test's
// device on it, and servers of the test's own for what ser2net never does.
// dov runs inside the test on the fake clock; where a server in real time is
// in the loop every wait is cut into 5 ms slices that each take 1 ms of real
// time, so the server and the device keep pace with the transfer.
#include "network_fixture.h"

namespace {

// ------------------------------------------------------------- through ser2net

TEST_F(NetworkPorts, BroadcastAndAddressedFramesArriveByteForByteThroughSer2net) {
    // Both modes run the same checks with a pseudo-terminal, server and device of their own, so
    // nothing one mode leaves behind on the line can reach the next.
    for (const auto& mode : Modes) {
        SCOPED_TRACE(mode.Name);
        // The line count at the end covers one mode only, so the log of the mode before has to go
        // first.
        std::filesystem::remove(Log());
        TPty pty;
        TSer2net server(dir, pty.Path, mode.Accepter, mode.Line);
        TLineDevice device(pty);
        // Bytes 1 and 2 of a frame hold the station, low byte first. FF FF is the broadcast, which
        // no station answers; everything else gets 06, without which an addressed transfer stops
        // at its first frame.
        device.Answer = [](const TBytes& frame) -> std::optional<TBytes> {
            if (frame[1] == 0xFF && frame[2] == 0xFF) return std::nullopt;
            return TBytes{0x06};
        };
        const std::string address = server.Address(mode.Scheme);

        const TDovRun broadcast = RunPaced({"send", Schedule, "--unchecked", "--port", address, "--log", Log(), "--json"});
        EXPECT_EQ(broadcast.Code, 0) << broadcast.Err;
        EXPECT_NE(broadcast.Out.find("\"port\": \"" + address + "\""), std::string::npos) << "the port as given: " << broadcast.Out;
        // 00FF and FF00 put a 0xFF, the byte telnet escapes, in the low and then the high half of
        // the station, while 0001 has none there. The three stations go out in the order given.
        const TDovRun addressed = RunPaced({"send", Schedule, "--unchecked", "--port", address, "--station", "0001,00FF,FF00", "--log", Log()});
        EXPECT_EQ(addressed.Code, 0) << addressed.Err;
        EXPECT_EQ(addressed.Out, "station 0001: 15 of 15 frames answered, sent\n"
                                 "station 00FF: 15 of 15 frames answered, sent\n"
                                 "station FF00: 15 of 15 frames answered, sent\n");

        // The expected stream follows the order of the two runs: the broadcast first, then the
        // stations as listed, 4 x 15 = 60 frames.
        std::vector<TBytes> expected;
        for (const char* station : {"FFFF", "0001", "00FF", "FF00"}) {
            const auto frames = ExpectedFrames(station);
            expected.insert(expected.end(), frames.begin(), frames.end());
        }
        // The last frames may still be on their way through ser2net when dov returns, so the
        // device is given the number to wait for. The size is asserted because the loop indexes
        // expected by the same i.
        const auto frames = device.AwaitFrames(expected.size());
        ASSERT_EQ(frames.size(), expected.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(Hex(frames[i]), Hex(expected[i])) << "frame " << i << " (station block " << i % 15 << ")";
        // Each transfer adds to the log and none replaces it: one broadcast and three stations,
        // each with a timestamp line and 15 frame lines, make 64 lines.
        EXPECT_EQ(TextLines(FileBytes("SendLog.Dat")).size(), 4u * 16u) << "a timestamp and 15 frames per transfer";

        // Over RFC 2217 the line was set by dov: 115200 8N1 without flow control,
        // though ser2net started it at 9600 7E2.
        if (std::string(mode.Scheme) == "rfc2217") {
            // Raw TCP has no way to carry line settings, so only the RFC 2217 mode can show dov's.
            // They are checked as they stood at each frame, which also catches settings that come
            // too late for the first one.
            const auto lines = device.Lines();
            for (size_t i = 0; i < lines.size(); ++i) {
                SCOPED_TRACE("frame " + std::to_string(i));
                EXPECT_EQ(cfgetospeed(&lines[i]), B115200);
                // CSIZE covers several bits that together hold a number, so the masked value is
                // compared with CS8 as a whole. The flags on the next line are single bits and can
                // be tested together.
                EXPECT_EQ(lines[i].c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
                EXPECT_EQ(lines[i].c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
            }
        }
    }
}

TEST_F(NetworkPorts, ReplyBytesPassBothWaysUnchangedIac255Included) {
    // Telnet doubles each 0xFF on the wire. With three of them these 7 bytes travel as 10 and must
    // come back as 7; the pair FF FF alone becomes four bytes, and a reader that folds it once too
    // often loses one.
    const TBytes reply{0xFF, 0x00, 0xFF, 0xFF, 0x01, 0xFA, 0xF0};
    for (const auto& mode : Modes) {
        SCOPED_TRACE(mode.Name);
        TPty pty;
        TSer2net server(dir, pty.Path, mode.Accepter, mode.Line);
        TLineDevice device(pty);
        device.Answer = [&](const TBytes&) { return std::optional<TBytes>(reply); };
        // This test drives unit_COMM directly, without the transfer code. The order matters:
        // defaults first, then the open, then CommDCBSet on the open handle. The handle has to be
        // stored in CommHandle, since CommSend and CommRecvReply are given none.
        unit_COMM::CommSetLineDefaults();
        unit_COMM::CommHandle = unit_COMM::CommPortOpen(unit_File::Utf8ToText(server.Address(mode.Scheme)));
        ASSERT_NE(unit_COMM::CommHandle, platform::InvalidSerialHandle)
            << platform::SysErrorMessage(platform::LastError());
        ASSERT_TRUE(unit_COMM::CommDCBSet(unit_COMM::CommHandle)) << platform::SysErrorMessage(platform::LastError());
        // The frame only serves to make the device answer; its content is not checked here.
        ASSERT_TRUE(unit_COMM::CommSend(unit_Transfer::PrgFrame(0, unit_Transfer::StationFromText(u"00FF"))));
        std::u16string got;
        EXPECT_TRUE(unit_COMM::CommRecvReply(got));
        // The reply arrives as a UTF-16 string with one byte in each unit, so it is turned back
        // into bytes before the comparison.
        TBytes bytes(got.begin(), got.end());
        EXPECT_EQ(Hex(bytes), Hex(reply));
        EXPECT_TRUE(unit_COMM::CommPortClose(unit_COMM::CommHandle));
    }
}

TEST_F(NetworkPorts, SilentStationGivesSendErrorThreeSecondsAfterItsFrame) {
    for (const auto& mode : Modes) {
        SCOPED_TRACE(mode.Name);
        // The transfer unit keeps its state between calls, so it is set up anew for each mode.
        unit_Transfer::InitUnitTransfer();
        TPty pty;
        TSer2net server(dir, pty.Path, mode.Accepter, mode.Line);
        TLineDevice device(pty);  // answers nothing
        unit_COMM::CommSetLineDefaults();
        // The view notes the fake clock's time at the moment the operator would see the message,
        // which is the end of the measured wait. The base class still records the text for the
        // checks below.
        struct TTimedView : TRecordingView {
            void ShowMessage(const std::u16string& text) override {
                TRecordingView::ShowMessage(text);
                ShownAt = platform::GetTickCount();
            }
            uint32_t ShownAt = 0;
        } view;
        view.Port = unit_File::Utf8ToText(server.Address(mode.Scheme));
        unit_Transfer::btn_SendStyleClick(view);
        view.SetStation(u"0002");
        uint32_t sentAt = 0;
        // The transfer calls this once after each frame. Only one frame goes out here, so sentAt
        // keeps the time it left, and connecting and negotiating are not counted in the wait.
        view.OnProcessMessages = [&](int) { sentAt = platform::GetTickCount(); };
        // The clock starts only now, after the server and the device are up. The slice hook is
        // taken off again as soon as the send returns, before the checks.
        StartPacedClock();
        const unit_Transfer::TTransferResult result = unit_Transfer::btn_SendClick(view);
        platform::SetWaitSliceHook(nullptr);
        EXPECT_EQ(result, unit_Transfer::TTransferResult::SendError);
        ASSERT_EQ(view.Messages.size(), 1u);
        EXPECT_EQ(view.Messages[0], u"Send Error");
        // Unsigned subtraction gives the right distance even if the tick count wraps between the
        // two readings.
        const uint32_t waited = view.ShownAt - sentAt;
        // The wait has to run past the full 3000 ms, and the upper limit leaves room for two 5 ms
        // slices. A reply timer started at the connect instead of at the frame would miss this
        // window.
        EXPECT_GT(waited, 3000u);
        EXPECT_LE(waited, 3010u) << "from when the frame left, on the fake clock";
        platform::FakeClockStop();
        // The frame did reach the device, so the Send Error comes from the missing reply and not
        // from a frame lost on the way.
        EXPECT_EQ(device.AwaitFrames(1).size(), 1u);
    }
}

TEST_F(NetworkPorts, Ser2netKilledMidTransferEndsWithAPortErrorAndAWholeLog) {
    // Broadcast finds out on writing frame 5 (logged first, then cut back out
    // of the log, as it never went out); addressed on waiting for the reply to
    // frame 4. Either way the log holds the 5 frames that went out.
    const struct {
        const char* Style;
        std::vector<std::string> Options;
        size_t FramesLogged;
    } styles[] = {{"All", {}, 5}, {"One", {"--station", "0001"}, 5}};
    for (const auto& mode : Modes)
        for (const auto& style : styles) {
            const std::string what = std::string(mode.Name) + ", " + style.Style;
            SCOPED_TRACE(what);
            std::filesystem::remove(Log());
            TPty pty;
            auto server = std::make_unique<TSer2net>(dir, pty.Path, mode.Accepter, mode.Line);
            TLineDevice device(pty);
            // The device answers the broadcast frames too, so the same device serves both styles.
            device.Answer = [](const TBytes&) { return std::optional<TBytes>(TBytes{0x06}); };
            // The index counts from 0, so the server dies at the fifth frame. SIGKILL leaves
            // ser2net no chance to say goodbye; the kernel closes its socket, and that is all dov
            // gets to see.
            device.OnFrame = [&](int index) {
                if (index == 4) server->Stop(SIGKILL);
            };
            std::vector<std::string> args{"send", Schedule, "--unchecked", "--port", server->Address(mode.Scheme), "--log", Log()};
            args.insert(args.end(), style.Options.begin(), style.Options.end());
            const TDovRun run = RunPaced(args);
            // A lost connection is exit code 3, a port error. A station that merely stays silent
            // ends in a Send Error and code 2, so the two must not be mixed up.
            EXPECT_EQ(run.Code, 3) << run.Err;
            EXPECT_NE(run.Err.find("the connection was lost: the server closed it"), std::string::npos) << run.Err;
            EXPECT_NE(run.Err.find("The transfer stopped after 5 of 15 frames."), std::string::npos) << run.Err;

            const auto log = TextLines(FileBytes("SendLog.Dat"));
            // The timestamp and five frames make 6 lines in both styles. This is asserted because
            // log[0] is read next.
            ASSERT_EQ(log.size(), 1 + style.FramesLogged) << what;
            EXPECT_EQ(log[0].size(), 15u) << log[0];
            const auto expected = ExpectedFrames(style.Options.empty() ? "FFFF" : "0001");
            for (size_t i = 1; i < log.size(); ++i) EXPECT_EQ(Hex(FrameLineBytes(log[i])), Hex(expected[i - 1])) << "line " << i;
            EXPECT_EQ(device.Frames().size(), 5u) << "frames 0 to 4 reached the line";
        }
}

TEST_F(NetworkPorts, AnotherClientHoldingTheLineIsNamed) {
    for (const auto& mode : Modes) {
        SCOPED_TRACE(mode.Name);
        TPty pty;
        TSer2net server(dir, pty.Path, mode.Accepter, mode.Line);
        TLineDevice device(pty);
        // The holder is a plain TCP client that never sends a byte. Being connected first is
        // enough to occupy the line, in telnet mode as well.
        const int holder = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(server.Port);
        // connect() returns once the kernel has completed the handshake, which can be before
        // ser2net has accepted the client; hence the pause after it.
        ASSERT_EQ(connect(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        std::this_thread::sleep_for(100ms);  // ser2net has given it the line

        // Broadcast and addressed sending must fail alike, as both stop at the open, before a
        // frame is built up on the line.
        for (const std::vector<std::string>& style : {std::vector<std::string>{}, {"--station", "0001"}}) {
            std::vector<std::string> args{"send", Schedule, "--unchecked", "--port", server.Address(mode.Scheme), "--log", Log()};
            args.insert(args.end(), style.begin(), style.end());
            const TDovRun run = RunPaced(args);
            EXPECT_EQ(run.Code, 3) << run.Err;
            // The quoted words are what ser2net itself sends before it closes the connection. dov
            // has to read them and pass them on, where otherwise it could only report a closed
            // connection.
            EXPECT_NE(run.Err.find("Cannot open port " + server.Address(mode.Scheme) +
                                   ": another client holds the line: the server closed the connection (it said "
                                   "\"Port already in use\")"),
                      std::string::npos)
                << run.Err;
            EXPECT_FALSE(std::filesystem::exists(Log())) << "nothing went out, nothing is logged";
        }
        // The holder keeps its connection until both styles have been refused; closing it earlier
        // would let the second one open the port.
        close(holder);
        EXPECT_TRUE(device.Frames().empty());
    }
}

// ------------------------------------------------------------- servers of the test's own

TEST_F(NetworkPorts, TelnetServersThatRefuseOrSaySomethingUnknown) {
    using TScript = TTestServer::TScript;
    // Opened picks the start of the expected message. It is true where the negotiation succeeded
    // and only a setting came back different, and false where the connection never became usable.
    const struct {
        const char* Name;
        TScript Script;
        int Exit;
        std::string Says;
        bool Opened = false;  // the connection stood; the line settings failed
    } cases[] = {
        {"refuses the COM port option", TelnetScript([](TScript& s) { s.RefuseComPort = true; }), 3,
         "the server refuses RFC 2217's COM port option (it answered DONT COM-PORT-OPTION), so it cannot set the "
         "line; a server that keeps the line at 115200 8N1 itself is reached with tcp://."},
        {"sets 9600 baud instead", TelnetScript([](TScript& s) { s.BaudAnswer = 9600; }), 3,
         "the server refused the line setting 115200 baud (it set 9600 baud).", true},
        {"sets 7 data bits instead", TelnetScript([](TScript& s) { s.DataSizeAnswer = 7; }), 3,
         "the server refused the line setting 8 data bits (it set 7 data bits).", true},
        {"never answers the negotiation", TelnetScript([](TScript& s) { s.Silent = true; }), 3,
         "no answer to the telnet negotiation within 5 s (is it an RFC 2217 server? A raw TCP server is reached "
         "with tcp://)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestServer server(c.Script);
        const std::string address = server.Address("rfc2217");
        // The silent server uses up the full 5 s of the negotiation limit on the fake clock: 1000
        // slices of 5 ms, so about one second of real time.
        const TDovRun run = RunPaced({"send", Schedule, "--unchecked", "--port", address, "--log", Log()});
        EXPECT_EQ(run.Code, c.Exit) << c.Name << ": " << run.Err;
        const std::string failed = c.Opened ? "Cannot apply the line settings (115200 baud, 8 data bits, None parity, 1 "
                                              "stop bit) to port "
                                            : "Cannot open port ";
        // The whole error output is compared, so a second message or a missing line end fails too.
        // A refused baud rate, for example, gives "Cannot apply the line settings (...) to port",
        // the address, and then the text of Says.
        EXPECT_EQ(run.Err, "dov send: " + failed + address + ": " + c.Says + "\n") << c.Name;
        EXPECT_FALSE(std::filesystem::exists(Log())) << c.Name;
        // Data holds what came outside the telnet commands. It must be empty, because a frame sent
        // on a line with the wrong settings would reach the stations garbled.
        EXPECT_TRUE(server.Seen().Data.empty()) << c.Name << ": a frame went out";
    }
}

TEST_F(NetworkPorts, UnknownTelnetOptionsAreRefusedAndTheFramesStillPassOverIPv6) {
    // The reply begins with 0xFF, so escaping is tested towards dov as well as away from it, while
    // the server also brings up options dov does not know.
    TTestServer server(TelnetScript([](TTestServer::TScript& s) {
                           s.UnknownOptions = true;
                           s.Reply = {0xFF, 0x06};
                       }),
                       /*ipv6=*/true);
    const std::string address = server.Address("rfc2217");
    // rfind with position 0 tests for a prefix. It makes sure the run really uses the IPv6
    // loopback, with the address in brackets.
    ASSERT_EQ(address.rfind("rfc2217://[::1]:", 0), 0u) << address;
    const TDovRun run = RunPaced({"send", Schedule, "--unchecked", "--port", address, "--station", "00FF", "--log", Log()});
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out, "station 00FF: 15 of 15 frames answered, sent\n");

    const auto seen = server.Seen();
    // The server sees one stream without frame boundaries, so the expected frames are joined into
    // one as well. Station 00FF puts a 0xFF into every frame.
    TBytes expected;
    for (const auto& f : ExpectedFrames("00FF")) expected.insert(expected.end(), f.begin(), f.end());
    EXPECT_EQ(Hex(seen.Data), Hex(expected)) << "every 0xFF sent as IAC IAC and taken as one byte";
    // Counts how often dov sent a given verb for a given option. The counts must be exactly 1:
    // answering an option that is already settled can set two telnet ends replying to each other
    // without end.
    const auto sent = [&](uint8_t verb, uint8_t option) {
        return std::count(seen.Options.begin(), seen.Options.end(), std::make_pair(verb, option));
    };
    EXPECT_EQ(sent(254, 99), 1) << "DONT for an option the server offered";
    EXPECT_EQ(sent(252, 98), 1) << "WONT for an option the server asked";
    EXPECT_EQ(sent(251, 44), 1) << "WILL COM-PORT-OPTION, once";
    // Each entry is a command byte followed by its value. The baud rate is four bytes, high byte
    // first: 00 01 C2 00 is 65536 + 194 x 256 = 115200.
    const auto commands = [&](const TBytes& command) {
        return std::count(seen.ComPort.begin(), seen.ComPort.end(), command);
    };
    EXPECT_EQ(commands({1, 0x00, 0x01, 0xC2, 0x00}), 1) << "SET-BAUDRATE 115200";
    EXPECT_EQ(commands({2, 8}), 1) << "SET-DATASIZE 8";
    EXPECT_EQ(commands({3, 1}), 1) << "SET-PARITY none";
    EXPECT_EQ(commands({4, 1}), 1) << "SET-STOPSIZE 1";
    EXPECT_EQ(commands({5, 1}), 1) << "SET-CONTROL no flow control";
    EXPECT_EQ(commands({5, 8}), 1) << "SET-CONTROL DTR on, never confirmed";
    EXPECT_EQ(commands({5, 11}), 1) << "SET-CONTROL RTS on, never confirmed";
    EXPECT_EQ(commands({12, 1}), 15) << "PURGE-DATA before each addressed frame";
}

TEST_F(NetworkPorts, UnconfirmedModemLinesAndPurgesNeverHoldTheTransferUp) {
    // Neither server confirms DTR and RTS; the second does not confirm purges
    // either: it is waited for once, at the first frame, and never again.
    for (const bool purgesConfirmed : {true, false}) {
        SCOPED_TRACE(purgesConfirmed ? "purges confirmed" : "purges never confirmed");
        unit_Transfer::InitUnitTransfer();
        TTestServer server(TelnetScript([&](TTestServer::TScript& s) {
            s.Reply = {0x06};
            s.NoPurgeAnswer = !purgesConfirmed;
        }));
        unit_COMM::CommSetLineDefaults();
        TRecordingView view;
        view.Port = unit_File::Utf8ToText(server.Address("rfc2217"));
        unit_Transfer::btn_SendStyleClick(view);
        view.SetStation(u"0001");
        StartPacedClock(2);  // a busy machine's delays stay far below the 500 ms told apart
        // Entry 0 is the moment before Send is pressed and the hook adds one entry for each frame,
        // which gives the 16 entries asserted below. frameAt[i] therefore belongs to frame i - 1.
        std::vector<uint32_t> frameAt{platform::GetTickCount()};
        view.OnProcessMessages = [&](int) { frameAt.push_back(platform::GetTickCount()); };
        // If the send fails, the first message shown is printed as the reason. The check for an
        // empty list is needed because a failure need not have shown one.
        EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::Sent)
            << (view.Messages.empty() ? "" : unit_File::TextToUtf8(view.Messages[0]));
        platform::SetWaitSliceHook(nullptr);
        platform::FakeClockStop();
        ASSERT_EQ(frameAt.size(), 16u);
        // Awaiting an answer that never comes would take 5 s (NetConnectTimeoutMs),
        // or the purge's 500 ms before every frame.
        EXPECT_LT(frameAt[1] - frameAt[0], 1000u) << "fake ms from pressing Send to the first frame";
        // The loop starts at 2 because the first interval, checked above, also holds the connect
        // and the negotiation. At i = 2 it compares frame 1 with frame 0.
        for (size_t i = 2; i < frameAt.size(); ++i)
            EXPECT_LT(frameAt[i] - frameAt[i - 1], 1000u) << "fake ms between frames " << i - 2 << " and " << i - 1;
        const auto seen = server.Seen();
        EXPECT_EQ(std::count(seen.ComPort.begin(), seen.ComPort.end(), TBytes{5, 8}), 1) << "DTR on asked once";
        // The count is 15 for both servers: after the first unanswered purge dov gives up waiting
        // for the confirmation, but it goes on sending the purge itself.
        EXPECT_EQ(std::count(seen.ComPort.begin(), seen.ComPort.end(), TBytes{12, 1}), 15) << "a purge before each frame";
    }
}

TEST_F(NetworkPorts, ConnectFailuresSayWhyInTheOperatorsWords) {
    // A connection to this listener gets no answer at all, which gives the time-out rows, while
    // the free port below is refused at once.
    const TFullListener full;
    const std::string fullPort = std::to_string(full.Port);
    const std::string refusedPort = std::to_string(FreeLoopbackPort());

    const std::string form = "a network port is written tcp://HOST:PORT or rfc2217://HOST:PORT (HOST a name or an "
                             "IPv4 address, an IPv6 address in brackets as tcp://[::1]:2000; PORT 1 to 65535).";
    // The rows with form are turned down by their spelling alone: ::1:2000 does not show where the
    // address ends, 0 and 65536 lie just outside the port range, and 20x0 must not be read as port
    // 20.
    const struct {
        std::string Port;
        std::string Says;
    } cases[] = {
        {"tcp://dov-device.invalid:2000", "the host dov-device.invalid is unknown (a name under .invalid never resolves); check the name."},
        {"rfc2217://DOV.INVALID.:2000", "the host DOV.INVALID. is unknown (a name under .invalid never resolves); check the name."},
        {"tcp://127.0.0.1:" + refusedPort, "the connection was refused: nothing listens on 127.0.0.1 port " + refusedPort +
                                               " (check the address and the port, and that the server runs)."},
        {"tcp://127.0.0.1:" + fullPort, "no answer from 127.0.0.1 port " + fullPort +
                                            " within 5 s (the server may be down or busy, or the address wrong)."},
        {"rfc2217://127.0.0.1:" + fullPort, "no answer from 127.0.0.1 port " + fullPort +
                                                " within 5 s (the server may be down or busy, or the address wrong)."},
        {"tcp://127.0.0.1", form},
        {"tcp://::1:2000", form},
        {"tcp://[::1]", form},
        {"tcp://127.0.0.1:0", form},
        {"tcp://127.0.0.1:65536", form},
        {"tcp://127.0.0.1:20x0", form},
        {"tcp://:2000", form},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Port);
        const TDovRun run = RunPaced({"send", Schedule, "--unchecked", "--port", c.Port, "--station", "0001", "--log", Log()});
        EXPECT_EQ(run.Code, 3) << c.Port << ": " << run.Err;
        EXPECT_EQ(run.Err, "dov send: Cannot open port " + c.Port + ": " + c.Says + "\n") << c.Port;
        // The station still gets its result line on the standard output, with the reason on the
        // error output, so a script reading only the results sees the failure.
        EXPECT_EQ(run.Out, "station 0001: 0 of 15 frames answered, port error\n") << c.Port;
        EXPECT_FALSE(std::filesystem::exists(Log())) << c.Port;
    }
}

// A signal goes to a whole process, so dov runs here as its own program in real time and not
// inside the test.
TEST_F(NetworkPorts, CtrlCWhileConnectingStopsWithoutAPortError) {
    const TFullListener full;
    const std::string err = (dir / "err.txt").string();
    const std::string port = "tcp://127.0.0.1:" + std::to_string(full.Port);
    const std::string log = Log();
    // The paths and the address are made before the fork, so the child only redirects its output
    // and starts dov.
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        dup2(out, 2);
        dup2(null, 1);
        execl(DOV_CLI, "dov", "send", Schedule.c_str(), "--unchecked", "--port", port.c_str(), "--log", log.c_str(), nullptr);
        // Reached only if execl fails. _exit skips the exit handlers and the buffered output that
        // the child copied from the test process.
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Half a second is well inside the 5 s connect limit, so the signal arrives while dov is still
    // waiting for the connection.
    std::this_thread::sleep_for(500ms);  // into the connect wait
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // dov has to catch the signal and exit by itself; a process killed by SIGINT would fail here.
    // 130 is the shell's convention, 128 plus signal number 2.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    std::ifstream in(err);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "dov send: stopped: 0 of 15 frames went out\n");
    EXPECT_FALSE(std::filesystem::exists(log));
}

// ------------------------------------------------------------- dov simulate --listen

TEST_F(NetworkPorts, SimulateListensOnLoopbackAndAnswersOverTcp) {
    // Port 0 lets the system choose a free port, so the address has to be read from the program's
    // first line. The device answers one frame and then falls silent.
    TRunningProgram device(DOV_CLI, {"simulate", "--listen", "0", "--station", "0001", "--silent-after", "1"});
    std::string address;
    ASSERT_TRUE(device.ReadLine(address));
    ASSERT_EQ(address.rfind("tcp://127.0.0.1:", 0), 0u) << address;
    const TProgramRun run = RunDov({"send", Schedule, "--unchecked", "--port", address, "--station", "0001", "--log", Log()});
    EXPECT_EQ(run.ExitCode, 2) << run.Err;
    EXPECT_EQ(run.Out, "station 0001: 1 of 15 frames answered, Send Error\n");
    // The address line has already been read, so what is left begins with the first frame. Frames
    // are counted from 1 here and blocks from 0.
    const auto seen = TextLines(device.Stop());
    ASSERT_GE(seen.size(), 3u);
    EXPECT_NE(seen[0].find("frame 1: block 0, station 0001"), std::string::npos) << seen[0];
    EXPECT_NE(seen[0].find("; ok; answered 06"), std::string::npos) << seen[0];
    EXPECT_NE(seen[1].find("; ok; silent"), std::string::npos) << seen[1];
}

}  // namespace
