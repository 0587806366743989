// Assembler text for games compiled for the object runtime: the package
// around a room's code, values, calls of builtins and of function values,
// try statements as the compiler lays them out, and a builder of
// expressions that each leave one ".v" value on the stack.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace jsasm {

// A package with the object-runtime flag whose one room runs main as its
// creation code; scripts is more assembler text (the first script is
// function id 100000). The compiler gives the name "prototype" slot 0: the
// first code names it first.
inline std::string Game(const std::string& scripts, const std::string& main) {
    return "[header]\nversion = 15\noption_flags = 0x8000\n[asm]\n"
           ".code slot_names\n    call.i @@This@@ 0\n    push.v -9.prototype\n    popz.v\n    exit.i\n" +
           scripts + ".code main\n" + main + "    exit.i\n[room room_one]\ncode = main\n";
}

// A logged value (the value's code leaves one .v entry).
inline std::string Log(const std::string& value) { return value + "    call.i t_log 1\n    popz.v\n"; }
inline std::string Str(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }
inline std::string Num(int n) { return "    push.i " + std::to_string(n) + "\n    conv.i.v\n"; }
inline std::string Real(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", d);
    return std::string("    push.d ") + text + "\n    conv.d.v\n";
}
inline std::string Call(const std::string& function, int argc) {
    return "    call.i " + function + " " + std::to_string(argc) + "\n";
}
inline std::string Ref(int script) { return Num(100000 + script) + Call("@@script_ref@@", 1); }
// Room code has no self: @@This@@ gives undefined there.
inline std::string Undefined() { return Call("@@This@@", 0); }

// body once for each value of local i from its value up to count (i < count).
inline std::string Repeat(const std::string& tag, int count, const std::string& body) {
    return tag + "_top:\n    push.v local.i\n    push.i " + std::to_string(count) + "\n    set.i.v lt\n    bf " + tag +
           "_end\n" + body + "    push.v local.i\n    push.e 1\n    add.i.v\n    pop.v.v local.i\n    b " + tag +
           "_top\n" + tag + "_end:\n";
}
// i = 0, for Repeat.
const std::string kStartI = Num(0) + "    pop.v.v local.i\n";

// An element (the key's code first) of the value the code leaves.
inline std::string Element(const std::string& value, const std::string& key) {
    return key + value + "    push.v -10.k\n";
}
// A script written word by word, as the compiler writes the forms the
// assembler text cannot: a [code] entry and its [script] entry, to follow
// Game's text. The description's [script] sections come before the text's
// scripts, so the first such script is script 0.
inline std::string WordScript(const std::string& name, const std::string& words) {
    return "[code gml_Script_" + name + "]\n" + words + "[script " + name + "]\ncode = gml_Script_" + name + "\n";
}
// push.v of the argument cell of the call level scopes out, read through
// that call's arguments object (no index, the scope in the word).
inline std::string PushArgumentScope(int level, int cell) {
    char operand[16];
    std::snprintf(operand, sizeof operand, "0x%08X", 0xA0000000u | uint32_t(level) << 8 | uint32_t(cell));
    return std::string("word 0xC005FFF3 int ") + operand + "\n";
}
const std::string kWordArgument0 = "word 0xC005FFFA var builtin argument0\n";
const std::string kWordAdd = "word 0x0C550000\n";    // add.v.v
const std::string kWordReturn = "word 0x9C050000\n";  // ret.v
// The running call's arguments object (a script declaring it among its locals).
const std::string kArguments = "    push.v local.arguments\n";

// try { body } catch (local e) { handler } finally { last }, as the
// compiler lays it out: the handlers are entered with the thrown value on
// the stack the statement started with; paths into the finally block carry
// one value (the thrown one, or a stand-in), which it drops first.
inline std::string Try(const std::string& tag, const std::string& body, const std::string& handler,
                       const std::string& last) {
    return "    push.i &" + tag + "_finally\n    conv.i.v\n    push.i &" + tag + "_catch\n    conv.i.v\n" +
           Call("@@try_hook@@", 2) + "    popz.v\n" + body + Call("@@try_unhook@@", 0) + "    b " + tag +
           "_finally\n" + tag + "_catch:\n" + Call("@@finish_catch@@", 0) + "    popz.v\n    pop.v.v local.e\n" +
           handler + Num(0) + tag + "_finally:\n    popz.v\n" + last + Call("@@finish_finally@@", 0) + "    popz.v\n";
}

// Expressions of the standard library. Calls keep their receiver in a
// local of their own, so calls nest; Locals() declares them (and "e", the
// caught value of Try) for the code's .locals line.
class Expr {
public:
    // A name looked up along the scope chain: the global object, then the
    // engine's builtins object ("cl").
    std::string Global(const std::string& name) const { return "    push.v -11." + name + "\n"; }
    std::string Member(const std::string& object, const std::string& name) const {
        return object + "    push.v -9." + name + "\n";
    }
    // object.name(args...): arguments, then this, then the callee, argument 0 on top of the arguments.
    std::string Method(const std::string& object, const std::string& name, const std::vector<std::string>& args) {
        std::string t = Temp();
        std::string code = Arguments(args) + object + "    pop.v.v local." + t + "\n";
        return code + "    push.v local." + t + "\n    push.v local." + t + "\n    push.v -9." + name +
               "\n    call.v " + std::to_string(args.size()) + "\n";
    }
    // callee(args...) with an undefined this.
    std::string Apply(const std::string& callee, const std::vector<std::string>& args) {
        return Arguments(args) + Undefined() + callee + "    call.v " + std::to_string(args.size()) + "\n";
    }
    // Global.name(args...), e.g. Object.keys(o).
    std::string Static(const std::string& global, const std::string& name, const std::vector<std::string>& args) {
        return Method(Global(global), name, args);
    }
    std::string Array(const std::vector<std::string>& elements) const {
        return Arguments(elements) + Call("@@NewArray@@", static_cast<int>(elements.size()));
    }
    // {name: value, ...}
    std::string Object(const std::vector<std::pair<std::string, std::string>>& members) const {
        std::string code;
        for (auto it = members.rbegin(); it != members.rend(); ++it) code += it->second + Str(it->first);
        return code + Call("@@NewObject@@", static_cast<int>(members.size() * 2));
    }
    std::string New(const std::string& constructor, const std::vector<std::string>& args) const {
        return Arguments(args) + constructor + Call("@@new@@", static_cast<int>(args.size()) + 1);
    }
    // Statements on named locals (declared by Locals()).
    std::string Let(const std::string& name, const std::string& value) {
        Declare(name);
        return value + "    pop.v.v local." + name + "\n";
    }
    std::string Local(const std::string& name) {
        Declare(name);
        return "    push.v local." + name + "\n";
    }
    std::string SetMember(const std::string& object, const std::string& name, const std::string& value) const {
        return value + object + "    pop.v.v -9." + name + "\n";
    }
    // object[key] = value
    std::string SetElement(const std::string& object, const std::string& key, const std::string& value) const {
        return value + key + object + "    pop.v.v -10.k\n";
    }
    // key in object, as a value
    std::string In(const std::string& key, const std::string& object) const {
        return key + object + "    set.v.v in\n    conv.b.v\n";
    }
    // value instanceof constructor (the constructor is the first argument)
    std::string InstanceOf(const std::string& value, const std::string& constructor) const {
        return value + constructor + Call("@@instanceof@@", 2);
    }
    std::string TypeOf(const std::string& value) const { return value + Call("@@typeof@@", 1); }
    // String(value): the text the language gives the value.
    std::string Text(const std::string& value) { return Apply(Global("String"), {value}); }
    std::string Locals() const {
        std::string line = "    .locals e";
        for (const std::string& t : m_temps) line += " " + t;
        return line + "\n";
    }

private:
    std::vector<std::string> m_temps;
    void Declare(const std::string& name) {
        for (const std::string& t : m_temps)
            if (t == name) return;
        m_temps.push_back(name);
    }
    std::string Temp() {
        std::string name = "t" + std::to_string(m_temps.size());
        m_temps.push_back(name);
        return name;
    }
    static std::string Arguments(const std::vector<std::string>& args) {
        std::string code;
        for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
        return code;
    }
};

}  // namespace jsasm
