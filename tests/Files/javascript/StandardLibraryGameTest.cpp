// The object runtime's standard library as games compiled for it meet it:
// each table row is an expression in the language, what node (the
// reference for the standard language) prints for it, and the same
// expression as the compiler would lay it out. Rows where the runtime
// deliberately differs from the standard carry the runtime's own answer
// and no node text.
#include "support/GameRunFixture.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gamerun {
namespace {

using namespace jsasm;
using jsasm::Log;  // the assembler helper, not the fixture's log

struct Row {
    std::string js;        // the expression in the language; empty: the runtime differs on purpose
    std::string expected;  // String(expression)
    std::string code;      // the expression laid out in assembler
};

// Runs node on the rows' expressions; empty when node is not installed.
std::string NodeAnswers(const std::vector<Row>& rows) {
    std::string program = "const out = [];\n";
    for (const Row& r : rows)
        if (!r.js.empty()) program += "try { out.push(String(" + r.js + ")); } catch (e) { out.push(e.name); }\n";
    program += "process.stdout.write(out.join(';') + ';');\n";
    std::string path = testing::TempDir() + "stdlib_rows.js";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(program.c_str(), f);
        std::fclose(f);
    }
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("node " + path + " 2>/dev/null").c_str(), "r"), pclose);
    std::string answer;
    char buffer[4096];
    size_t n = 0;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) answer.append(buffer, n);
    return answer;
}

class StandardLibraryGame : public GameRunTest {
protected:
    Expr x;

    std::string Play(const std::string& scripts, const std::string& main) {
        EXPECT_TRUE(Start(Game(scripts, x.Locals() + main)));
        Frames(1);
        return Take();
    }

    // Logs String(row) for each row; compares with the expected texts, and
    // those with node's where node is there.
    void Check(const std::vector<Row>& rows, const std::string& scripts = "") {
        std::string main, expected, expectedNode;
        for (const Row& r : rows) {
            main += Log(x.Text(r.code));
            expected += r.expected + ";";
            if (!r.js.empty()) expectedNode += r.expected + ";";
        }
        EXPECT_EQ(Play(scripts, main), expected);
        std::string node = NodeAnswers(rows);
        if (!node.empty()) EXPECT_EQ(node, expectedNode) << "the table disagrees with node";
    }
};

TEST_F(StandardLibraryGame, TheGlobalObjectHoldsTheStandardObjectsAndTheEngine) {
    auto typeOf = [](const std::string& v) { return v + Call("@@typeof@@", 1); };
    auto same = [](const std::string& a, const std::string& b) { return a + b + "    set.v.v eq\n    conv.b.v\n"; };
    std::string objectPrototype = x.Member(x.Global("Object"), "prototype");
    Check({
        {"typeof Object", "function", typeOf(x.Global("Object"))},
        {"typeof Math", "object", typeOf(x.Global("Math"))},
        {"NaN", "NaN", x.Global("NaN")},
        {"Infinity", "Infinity", x.Global("Infinity")},
        {"Object.getPrototypeOf(Function.prototype) === Object.prototype", "true",
         same(x.Static("Object", "getPrototypeOf", {x.Member(x.Global("Function"), "prototype")}), objectPrototype)},
        // The global object's prototype is Object.prototype itself.
        {"", "true",
         same(x.Static("Object", "getPrototypeOf", {x.Global("global")}), objectPrototype)},
        {"parseInt('0x1A')", "26", x.Apply(x.Global("parseInt"), {Str("0x1A")})},
    });
}

}  // namespace
}  // namespace gamerun
