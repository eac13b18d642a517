#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream(stderr) << "framelight-relay: the print servers and the main window are not built yet; "
                           "nothing is served.\n";
    return 1;
}
