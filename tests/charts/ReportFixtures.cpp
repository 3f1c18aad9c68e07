#include "ReportFixtures.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

std::string Slurp(const std::filesystem::path& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void ExpectReport(const std::filesystem::path& Dir, const std::vector<std::string>& Names,
                  const std::vector<std::string>& Others)
{
    std::set<std::string> charts;
    for (const std::string& name : Names) {
        charts.insert(name + ".svg");
        charts.insert(name + ".png");
        SCOPED_TRACE(name);
        QFile svg(QString::fromStdString((Dir / (name + ".svg")).string()));
        ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&svg);
        ASSERT_TRUE(xml.readNextStartElement());
        EXPECT_EQ(xml.name().toString().toStdString(), "svg");
        while (!xml.atEnd())
            xml.readNext();
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        const QImage png(QString::fromStdString((Dir / (name + ".png")).string()));
        EXPECT_EQ(png.size(), QSize(800, 500));
    }
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Dir))
        files.insert(entry.path().filename().string());
    std::set<std::string> expected = charts;
    expected.insert("index.html");
    expected.insert(Others.begin(), Others.end());
    EXPECT_EQ(files, expected);

    const std::string page = Slurp(Dir / "index.html");
    const QRegularExpression reference(R"re((src|href)\s*=\s*"([^"]*)")re");
    std::set<std::string> referred;
    for (auto it = reference.globalMatch(QString::fromStdString(page)); it.hasNext();)
        if (const std::string target = it.next().captured(2).toStdString(); target[0] != '#')
            referred.insert(target); // the table of contents refers to the page's sections
    EXPECT_EQ(referred, charts);
    EXPECT_EQ(page.find("://"), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}
