/*
 * Opens port ranges for a list of source addresses through ufw, firewalld or nftables. Detect
 * picks the tool, and Apply turns the request into command lines, or for nftables into a script
 * file, and runs them in order through m_Runner. Describe words the same request for people. With
 * nftables a second path matters: DroppingInputChains lists the ruleset and finds other chains
 * that would still drop the traffic, and HostChainRules writes the rules that would open them.
 */
#include "platform/os/Firewall.h"

#include <unistd.h>

#include <cstring>

#include "platform/os/SpawnCommandRunner.h"
#include "platform/os/SystemProgram.h"
#include "platform/os/TempFolder.h"
#include "platform/runtime/StringUtil.h"

namespace tsm::os {

namespace {

// The fallback keeps the first argument a full path when the tool is not found, so the failure
// comes from running it and not from an empty name.
std::string ProgramOr(const char* name, const char* fallback) {
    std::string path = FindSystemProgram(name);
    return path.empty() ? fallback : path;
}

// A last port at or below the first means a single port: 1900 with last 0 gives "1900". The
// separator depends on the tool: ufw takes 53140:53171, nft and firewalld take 53140-53171.
std::string PortText(const FirewallPorts& ports, char rangeSeparator) {
    if (ports.last <= ports.first) return std::to_string(ports.first);
    return std::to_string(ports.first) + rangeSeparator + std::to_string(ports.last);
}

std::string SourceList(const FirewallRequest& request) {
    std::string list;
    for (const std::string& source : request.sources) list += (list.empty() ? "" : ", ") + source;
    return list;
}

}  // namespace

namespace {

std::shared_ptr<ServiceCommandRunner> ToolRunner() {
    // The tools explain a refusal on standard error: the user needs their words.
    auto runner = std::make_shared<SpawnCommandRunner>(60000);
    runner->SetErrorsInOutput(true);
    return runner;
}

}  // namespace

// A null runner selects the one from ToolRunner; passing another lets a caller decide how commands
// are run.
Firewall::Firewall(std::shared_ptr<ServiceCommandRunner> runner)
    : m_Runner(runner ? std::move(runner) : ToolRunner()) {}

int Firewall::Run(const std::vector<std::string>& argv, std::string& output, int& error) {
    return m_Runner->Run(argv, output, error);
}

// ufw and firewalld are asked first and must be active, because a host that uses them may have nft
// installed too, and rules should go through the tool that manages the firewall. nft counts as
// soon as it is found. A query that fails just moves on to the next tool.
FirewallKind Firewall::Detect() {
    std::string output;
    int error = 0;
    const std::string ufw = FindSystemProgram("ufw");
    if (!ufw.empty() && Run({ufw, "status"}, output, error) == 0 && output.find("Status: active") != std::string::npos)
        return FirewallKind::kUfw;
    const std::string firewalld = FindSystemProgram("firewall-cmd");
    if (!firewalld.empty() && Run({firewalld, "--state"}, output, error) == 0) return FirewallKind::kFirewalld;
    if (!FindSystemProgram("nft").empty()) return FirewallKind::kNftables;
    return FirewallKind::kNone;
}

std::string Firewall::NftScript(const FirewallRequest& request) {
    // Declaring the table first lets the delete succeed on a host that has none yet;
    // nft applies the whole file as one transaction.
    std::string script =
        tsm::str::Format("table inet %s\ndelete table inet %s\ntable inet %s {\n", kNftTable, kNftTable, kNftTable);
    // The interval flag lets the set hold address prefixes as well as single addresses.
    script += "\tset local_ipv4 {\n\t\ttype ipv4_addr\n\t\tflags interval\n";
    // Without sources the elements line is left out; the set is then empty and the rules below
    // match nothing.
    if (!request.sources.empty()) {
        script += "\t\telements = { ";
        for (size_t i = 0; i < request.sources.size(); ++i) {
            if (i) script += ", ";
            script += request.sources[i];
        }
        script += " }\n";
    }
    // Priority filter - 10 runs this chain before those at the usual filter priority. Policy
    // accept means it drops nothing itself, but an accept here does not keep a later input chain
    // from dropping the packet, which is why DroppingInputChains looks at the host's own chains.
    script += "\t}\n\tchain input {\n\t\ttype filter hook input priority filter - 10; policy accept;\n";
    for (const FirewallPorts& ports : request.ports) {
        script += tsm::str::Format("\t\tip saddr @local_ipv4 %s dport %s accept comment \"%s\"\n",
                                   ports.protocol.c_str(), PortText(ports, '-').c_str(), ports.name.c_str());
    }
    script += "\t}\n}\n";
    return script;
}

// Makes one command for each pair of port range and source: two ranges and three sources give six
// commands.
std::vector<std::vector<std::string>> Firewall::UfwCommands(const FirewallRequest& request) {
    const std::string ufw = ProgramOr("ufw", "/usr/sbin/ufw");
    std::vector<std::vector<std::string>> commands;
    for (const FirewallPorts& ports : request.ports) {
        for (const std::string& source : request.sources) {
            commands.push_back({ufw, "allow", "proto", ports.protocol, "from", source, "to", "any", "port",
                                PortText(ports, ':'), "comment", ports.name});
        }
    }
    return commands;
}

std::vector<std::vector<std::string>> Firewall::FirewalldCommands(const FirewallRequest& request) {
    const std::string tool = ProgramOr("firewall-cmd", "/usr/bin/firewall-cmd");
    std::vector<std::vector<std::string>> commands;
    for (const FirewallPorts& ports : request.ports) {
        for (const std::string& source : request.sources) {
            // The whole rule is a single argument; the double quotes inside it belong to the rich
            // rule syntax.
            commands.push_back(
                {tool, "--permanent",
                 tsm::str::Format("--add-rich-rule=rule family=\"ipv4\" source address=\"%s\" port "
                                  "port=\"%s\" protocol=\"%s\" accept",
                                  source.c_str(), PortText(ports, '-').c_str(), ports.protocol.c_str())});
        }
    }
    // With --permanent only the stored configuration changes, so the rules take effect through
    // this reload, which has to come last.
    commands.push_back({tool, "--reload"});
    return commands;
}

std::string Firewall::Describe(const FirewallRequest& request) {
    const std::string sources = SourceList(request);
    std::string text;
    for (const FirewallPorts& ports : request.ports) {
        text += tsm::str::Format("allow %s port %s from %s (%s)\n", ports.protocol.c_str(),
                                 PortText(ports, '-').c_str(), sources.c_str(), ports.name.c_str());
    }
    return text;
}

// Stops at the first command that fails and does not undo those before it. toolOutput is filled
// only in that case and is empty otherwise.
bool Firewall::Apply(FirewallKind kind, const FirewallRequest& request, std::string& error, std::string* toolOutput) {
    std::string output;
    int runError = 0;
    error.clear();
    if (toolOutput) toolOutput->clear();
    std::vector<std::vector<std::string>> commands;
    std::string scriptPath;
    switch (kind) {
        case FirewallKind::kNone:
            error = "no firewall tool";
            return false;
        case FirewallKind::kUfw:
            commands = UfwCommands(request);
            break;
        case FirewallKind::kFirewalld:
            commands = FirewalldCommands(request);
            break;
        case FirewallKind::kNftables: {
            scriptPath = TempFolder::CreateTempFile("TSM", ".nft");
            const std::string script = NftScript(request);
            FILE* file = scriptPath.empty() ? nullptr : std::fopen(scriptPath.c_str(), "w");
            if (!file) {
                error = "cannot write the nftables script";
                return false;
            }
            const bool written = std::fwrite(script.data(), 1, script.size(), file) == script.size();
            // fwrite may only fill the stdio buffer, so a full disk can show up as late as fclose;
            // both results count. fclose stands first in the condition so that the file is closed
            // even after a short write.
            if (std::fclose(file) != 0 || !written) {
                ::unlink(scriptPath.c_str());
                error = "cannot write the nftables script";
                return false;
            }
            commands.push_back({ProgramOr("nft", "/usr/sbin/nft"), "-f", scriptPath});
            break;
        }
    }
    bool ok = true;
    for (const std::vector<std::string>& command : commands) {
        const int status = Run(command, output, runError);
        if (status != 0) {
            error = tsm::str::Format("%s ended with %d (%s)", command[0].c_str(), status,
                                     runError ? std::strerror(runError) : "failed");
            if (toolOutput) *toolOutput = output;
            ok = false;
            break;
        }
    }
    // nft reads the script while it runs, so the file can go only after the loop, on success and
    // failure alike.
    if (!scriptPath.empty()) ::unlink(scriptPath.c_str());
    return ok;
}

namespace {

// Whether a rule line of a chain accepts the ports, as nft prints a rule the
// HostChainRules form: "... udp dport 53140-53171 accept ...".
bool AcceptsPorts(const std::string& rule, const FirewallPorts& ports) {
    // The closing space keeps port 80 from matching a rule for 8080 or for the range 80-90.
    const std::string match = ports.protocol + " dport " + PortText(ports, '-') + " ";
    return rule.find(match) != std::string::npos && (rule.find(" accept") != std::string::npos);
}

}  // namespace

// Reads the listing line by line and holds one chain at a time with its table, policy and rules. A
// chain can be judged only once it is complete, because its rules follow the policy line, so
// finish runs at the closing brace or at the start of the next chain.
std::vector<NftChain> Firewall::DroppingInputChainsOf(const std::string& ruleset, const FirewallRequest& request) {
    std::vector<NftChain> chains;
    NftChain current;
    bool inChain = false;
    bool dropping = false;
    std::vector<std::string> rules;
    // One port range without an accept rule is enough to report the chain, and the return keeps it
    // from being reported twice. A request without ports reports nothing.
    auto finish = [&] {
        if (!inChain || !dropping) return;
        for (const FirewallPorts& ports : request.ports) {
            bool accepted = false;
            for (const std::string& rule : rules) accepted = accepted || AcceptsPorts(rule, ports);
            if (!accepted) {
                chains.push_back(current);
                return;
            }
        }
    };
    for (std::string line : tsm::str::Split(ruleset, '\n')) {
        tsm::str::Trim(line);
        std::vector<std::string> words = tsm::str::Split(line, ' ');
        if (words.size() >= 3 && words[0] == "table") {
            current.family = words[1];
            current.table = words[2];
        } else if (words.size() >= 2 && words[0] == "chain") {
            finish();
            current.chain = words[1];
            inChain = true;
            dropping = false;
            rules.clear();
        } else if (line == "}") {
            // The closing brace of a table arrives here as well; inChain is already false then, so
            // finish does nothing.
            finish();
            inChain = false;
            dropping = false;
        } else if (inChain && line.find("type filter hook input") == 0) {
            // Our own table accepts and cannot drop; IPv6-only tables do not see IPv4.
            dropping = line.find("policy drop;") != std::string::npos && current.table != kNftTable &&
                       (current.family == "ip" || current.family == "inet");
        } else if (inChain) {
            rules.push_back(line + " ");
        }
    }
    return chains;
}

// True with an empty list means that no dropping chain was found; false means that the ruleset
// could not be listed, so the empty list says nothing.
bool Firewall::DroppingInputChains(const FirewallRequest& request, std::vector<NftChain>& chains) {
    std::string ruleset;
    int error = 0;
    chains.clear();
    if (Run({ProgramOr("nft", "/usr/sbin/nft"), "list", "ruleset"}, ruleset, error) != 0) return false;
    chains = DroppingInputChainsOf(ruleset, request);
    return true;
}

// Only builds the text and runs nothing. insert puts a rule at the head of the chain, before drop
// rules already there; a rule added at the end might not be reached.
std::string Firewall::HostChainRules(const NftChain& chain, const FirewallRequest& request) {
    std::string script;
    for (const FirewallPorts& ports : request.ports) {
        script += tsm::str::Format("insert rule %s %s %s ip saddr { %s } %s dport %s accept comment \"%s\"\n",
                                   chain.family.c_str(), chain.table.c_str(), chain.chain.c_str(),
                                   SourceList(request).c_str(), ports.protocol.c_str(), PortText(ports, '-').c_str(),
                                   ports.name.c_str());
    }
    return script;
}

// Also false when the table does not exist, because nft then ends with an error.
bool Firewall::ListNftTable(std::string& text) {
    int error = 0;
    return Run({ProgramOr("nft", "/usr/sbin/nft"), "list", "table", "inet", kNftTable}, text, error) == 0;
}

}  // namespace tsm::os
