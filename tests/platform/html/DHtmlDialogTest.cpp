// The HTML dialog off-screen: its page is the model, whose elements the test
// driver clicks by id. Which ids a text has, what a click on a bound element
// runs, the document written as a stream, and the page going with the
// window.
#include "platform/html/DHtmlDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/display/TestDriver.h"

namespace {

using pf::ui::test::Driver;

// The fixture registers its resources under these ids and ClickDialog passes the same ones to its
// base, so the two must agree.
constexpr UINT kTemplateId = 9105;
constexpr UINT kHtmlId = 9106;

// Binds "go" to a counter, so a test can see whether a click ran its handler, and "ok" to the base
// class's OnOK, which ends the dialog.
class ClickDialog : public CDHtmlDialog {
public:
    ClickDialog() : CDHtmlDialog(kTemplateId, kHtmlId) { }
    void OnGo() { ++m_goes; }
    int m_goes = 0;

protected:
    std::vector<ClickEntry> GetClickMap() const override
    {
        // OnGo belongs to the derived class, so its member pointer needs an explicit cast to the
        // base's handler type. The cast holds only while the handler is called on a ClickDialog.
        return {{"go", static_cast<ClickHandler>(&ClickDialog::OnGo)}, {"ok", &CDHtmlDialog::OnOK}};
    }
};

class DHtmlDialogTest : public ::testing::Test {
protected:
    // Registers both resources before a test body can call Create, which needs them to build the
    // window and its page.
    void SetUp() override
    {
        pf::ui::RegisterDialogResource(kTemplateId, pf::ui::DialogTemplate{"Page", 100, 60, {}});
        pf::html::RegisterHtmlResource(kHtmlId, "<p id=go>resource</p>");
    }
    // Shows the text in place of the dialog's document.
    void Show(const std::string& html)
    {
        CHtmlDocument* document = m_dialog.GetDHtmlDocument();
        // There is no document before Create. A failed ASSERT leaves only this helper, not the
        // test that called it.
        ASSERT_NE(document, nullptr);
        document->Write(html.c_str());
        document->Close();
    }

    Driver m_driver;
    ClickDialog m_dialog;
};

TEST_F(DHtmlDialogTest, ElementIdsOfTheText)
{
    ASSERT_TRUE(m_dialog.Create(kTemplateId));
    // No case binds a handler to "a" or "b", so found means only that the page has an element with
    // that id. The cases cover quoting styles, upper case, spaces around the equals sign,
    // look-alike attributes, comments and text cut off in the middle of a tag.
    const struct {
        const char* html;
        const char* id;
        bool found;
    } cases[] = {
        {"<p id=\"a\">x</p>", "a", true},
        {"<p id='a'>x</p>", "a", true},
        {"<p id=a>x</p>", "a", true},
        {"<P ID = \"a\" class=b>x</P>", "a", true},
        {"<img src=x.png id=a/>", "a", true},
        {"<input disabled id=\"a\">", "a", true},
        {"<p class=\"id=a\">x</p>", "a", false},
        {"<p data-id=\"a\">x</p>", "a", false},
        {"<!-- <p id=a> --><p id=b>", "a", false},
        {"<!-- <p id=a> --><p id=b>", "b", true},
        {"id=a", "a", false},
        {"<p id=\"a", "a", true},
        {"<p id=", "", false},
        {"", "a", false},
        {"<", "a", false},
    };
    for (const auto& c : cases) {
        // Each Show starts a new document, because the previous one was closed; no text carries
        // over between cases.
        Show(c.html);
        EXPECT_EQ(m_driver.ClickHtmlElement(&m_dialog, c.id), c.found) << c.html << " #" << c.id;
    }
}

TEST_F(DHtmlDialogTest, BoundElementsRunTheirHandlersAndTheDocumentIsAStream)
{
    EXPECT_EQ(m_dialog.GetDHtmlDocument(), nullptr) << "no window, no document";
    EXPECT_FALSE(m_driver.ClickHtmlElement(&m_dialog, "go"));
    ASSERT_TRUE(m_dialog.Create(kTemplateId));
    EXPECT_EQ(m_dialog.GetDHtmlDocument()->GetText().std(), "<p id=go>resource</p>");
    EXPECT_TRUE(m_driver.ClickHtmlElement(&m_dialog, "go"));
    EXPECT_EQ(m_dialog.m_goes, 1);

    CHtmlDocument* document = m_dialog.GetDHtmlDocument();
    // The tag is split across two writes, so it can be recognised only once the pieces are joined.
    document->Write("<p id=");
    document->Write("other>");
    // The click still reaches the resource page and raises m_goes to 2, which is checked below.
    EXPECT_TRUE(m_driver.ClickHtmlElement(&m_dialog, "go")) << "written, not yet closed";
    document->Close();
    EXPECT_EQ(document->GetText().std(), "<p id=other>");
    EXPECT_FALSE(m_driver.ClickHtmlElement(&m_dialog, "go"));
    // An element without a handler still counts as clicked, and m_goes stays at 2.
    EXPECT_TRUE(m_driver.ClickHtmlElement(&m_dialog, "other"));
    EXPECT_EQ(m_dialog.m_goes, 2) << "the page showed the old document until the close";
    document->Write("<b id=ok>");
    document->Close();
    EXPECT_EQ(document->GetText().std(), "<b id=ok>") << "a write after the close starts a new document";

    // Runs OnOK, which destroys the window and the document with it; the document pointer above
    // must not be used after this.
    EXPECT_TRUE(m_driver.ClickHtmlElement(&m_dialog, "ok"));
    EXPECT_FALSE(m_dialog.GetSafeHwnd()) << "OK ends a modeless dialog";
    EXPECT_EQ(m_dialog.GetDHtmlDocument(), nullptr);
    // The same dialog object can be created again, and it loads the resource text rather than the
    // last text written.
    ASSERT_TRUE(m_dialog.Create(kTemplateId));
    EXPECT_EQ(m_dialog.GetDHtmlDocument()->GetText().std(), "<p id=go>resource</p>") << "made anew";
}

} // namespace
