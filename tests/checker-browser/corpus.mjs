// The corpus: hand-written spellings of what a browser runs, loads or navigates to, and of
// markup it keeps inert, each then mutated with a seeded generator (case, character references,
// blanks and control characters, quoting, wrapping contexts, splitting across lines). A payload
// calls hit(), which the test defines; addresses lie under https://x.example/, which the test
// answers itself.

const img = 'src="https://x.example/p.jpg"';

// [name, markup]; the markup goes between <html> and </html>.
export const baseCases = [
    // Active: scripts and handlers.
    ['script', '<script>hit()</script>'],
    ['script module', '<script type="module">hit()</script>'],
    ['script typed javascript', '<script type=" text/javascript ">hit()</script>'],
    ['script language', '<script language="javascript">hit()</script>'],
    ['script src', '<script src="https://x.example/a.js"></script>'],
    ['svg script', '<svg><script>hit()</script></svg>'],
    ['img onerror', '<img src="https://x.example/missing.jpg" onerror="hit()">'],
    ['body onload', '<body onload="hit()">x</body>'],
    ['div onclick', '<div onclick="hit()">x</div>'],
    ['onmouseover', '<b onmouseover="hit()">x</b>'],
    ['svg onload', '<svg onload="hit()"></svg>'],
    ['details ontoggle', '<details open ontoggle="hit()"><summary>s</summary>x</details>'],
    ['input onfocus', '<input onfocus="hit()" autofocus>'],
    ['animation handler', '<style>@keyframes k{}</style><b style="animation:k 1ms" onanimationstart="hit()">x</b>'],
    ['handler after solidus', '<img/src="https://x.example/m.jpg"/onerror="hit()">'],
    ['handler after odd quote', '<img src=x onerror=hit()//">'],
    ['apostrophe in unquoted value', '<a title=it\'s onmouseover=hit()>x</a>'],
    // Active: addresses that run.
    ['javascript link', '<a href="javascript:hit()">x</a>'],
    ['javascript link in disguise', '<a href=" JaVa&Tab;Script&colon;hit()">x</a>'],
    ['javascript numeric', '<a href="&#106;avascript:hit()">x</a>'],
    ['javascript area', '<map name=m><area href="javascript:hit()" shape=default></map><img usemap="#m" ' + img + '>'],
    ['svg a javascript', '<svg><a href="javascript:hit()"><text y="20">x</text></a></svg>'],
    ['svg a xlink javascript', '<svg><a xlink:href="javascript:hit()"><text y="20">x</text></a></svg>'],
    ['svg set href', '<svg><a><set attributeName="href" to="javascript:hit()"/><text y="20">x</text></a></svg>'],
    ['svg animate values', '<svg><a><animate attributeName="href" values="javascript:hit()" dur="1s" fill="freeze"/><text y="20">x</text></a></svg>'],
    ['svg set by reference', '<svg><a id="l"><text y="20">x</text></a><set href="#l" attributeName="href" to="&#106;avascript:hit()"/></svg>'],
    // Active: pages that go elsewhere, frames, forms, plug-ins, sheets.
    ['meta refresh', '<meta http-equiv="refresh" content="0;url=https://x.example/away">'],
    ['meta refresh delayed', '<meta http-equiv="Refresh" content="3">'],
    ['meta refresh referenced', '<meta http-equiv="&#114;efresh" content="0;url=https://x.example/away">'],
    ['meta refresh in svg', '<svg><meta http-equiv="refresh" content="0;url=https://x.example/away"></svg>'],
    ['iframe', '<iframe src="https://x.example/f.htm"></iframe>'],
    ['iframe srcdoc', '<iframe srcdoc="<p>x</p>"></iframe>'],
    ['fencedframe', '<fencedframe></fencedframe>'],
    ['form', '<form action="https://x.example/f"><input name=q></form>'],
    ['object', '<object data="https://x.example/o.svg"></object>'],
    ['embed', '<embed src="https://x.example/e.svg">'],
    ['style element', '<style>p{color:red}</style><p>x</p>'],
    ['svg style', '<svg><style>text{fill:red}</style></svg>'],
    ['link stylesheet', '<link rel="stylesheet" href="https://x.example/s.css">'],
    ['link stylesheet referenced', '<link rel="&#115;tylesheet" href="https://x.example/s.css">'],
    ['link preload style', '<link rel="preload" as="style" href="https://x.example/s.css">'],
    ['link preload script', '<link rel="preload" as="script" href="https://x.example/a.js">'],
    ['link modulepreload', '<link rel="modulepreload" href="https://x.example/m.js">'],
    ['link prefetch', '<link rel="prefetch" href="https://x.example/n.htm">'],
    // Foreign content: what runs where raw text is not raw.
    ['svg style holds markup', '<svg><style><img title="</style>" ' + img + ' onerror="hit()"></style></svg>'],
    ['math style holds markup', '<math><style><img title="</style>" ' + img + ' onerror="hit()"></style></math>'],
    ['svg noscript holds markup', '<svg><noscript><img title="</noscript>" ' + img + ' onerror="hit()"></noscript></svg>'],
    ['svg title reads html', '<svg><title><img src="https://x.example/m.jpg" onerror="hit()"></title></svg>'],
    ['svg desc reads html', '<svg><desc><img src="https://x.example/m.jpg" onerror="hit()"></desc></svg>'],
    ['math mtext reads html', '<math><mtext><img src="https://x.example/m.jpg" onerror="hit()"></mtext></math>'],
    ['after cdata', '<svg><![CDATA[ a > b ]]><img src="https://x.example/m.jpg" onerror="hit()"></svg>'],
    ['end tag ends svg', '<div><svg><g></div><img src="https://x.example/m.jpg" onerror="hit()">'],
    ['font with size breaks out', '<svg><font size=1><img src="https://x.example/m.jpg" onerror="hit()"></font></svg>'],
    // Inert: markup kept as text, in templates, dropped, or of no running kind.
    ['textarea', '<textarea><script>hit()</script><img src=x onerror=hit()></textarea>'],
    ['title', '<title><script>hit()</script><img src=x onerror=hit()></title>'],
    ['xmp', '<xmp><script>hit()</script><img src=x onerror=hit()></xmp>'],
    ['noembed', '<noembed><script>hit()</script><img src=x onerror=hit()></noembed>'],
    ['noframes', '<noframes><script>hit()</script><img src=x onerror=hit()></noframes>'],
    ['noscript', '<noscript><script>hit()</script><img src=x onerror=hit()></noscript>'],
    ['plaintext', '<plaintext><script>hit()</script><img src=x onerror=hit()>'],
    ['template', '<template><script>hit()</script><img src=x onerror=hit()><iframe></iframe><form></form><a href="javascript:hit()">x</a></template>'],
    ['cdata in svg', '<svg><![CDATA[><img src=x onerror=hit()>]]></svg>'],
    ['comment', '<!-- <script>hit()</script> --><p>a</p>'],
    ['on-names', '<b one="1" online="2" on="3" onclick-x="4">x</b>'],
    ['name cut by a control', '<b on\x01click="hit()">x</b>'],
    ['nul reference', '<a href="&#0;javascript:hit()">x</a>'],
    ['img javascript', '<img src="javascript:hit()">'],
    ['link href javascript', '<link href="javascript:hit()">'],
    ['base javascript', '<base href="javascript:hit()"><p>x</p>'],
    ['second href', '<a href="https://x.example/" href="javascript:hit()">x</a>'],
    ['frame outside frameset', '<p>x</p><frame src="https://x.example/f.htm">'],
    ['svg form', '<svg><form action="javascript:hit()"></form></svg>'],
    ['svg iframe', '<svg><iframe src="https://x.example/f.htm"></iframe></svg>'],
    ['script text/plain', '<script type="text/plain">hit()</script>'],
    ['script template type', '<script type="text/template"><img src=x onerror=hit()></script>'],
    ['math script', '<math><script>hit()</script></math>'],
    ['script never closed', '<script>hit()'],
    ['animate fill', '<svg><rect width="10" height="10"><set attributeName="fill" to="javascript:hit()"/></rect></svg>'],
    // Declarative shadow roots: a template the parser attaches is live (HTML § 13.2.6.4.4).
    ['shadow root', '<div><template shadowrootmode="open"><script>hit()</script><iframe src="https://x.example/f.htm"></iframe><form action="https://x.example/f"><input name=q></form></template></div>'],
    ['shadow root closed', '<div><template shadowrootmode="closed"><img src="https://x.example/m.jpg" onerror="hit()"></template></div>'],
    ['shadow root mode in any case', '<div><template SHADOWROOTMODE="oPeN"><script>hit()</script></template></div>'],
    ['shadow root mode referenced', '<div><template shadowrootmode="&#111;pen"><script>hit()</script></template></div>'],
    ['shadow root nested', '<div><template shadowrootmode="open"><p><template shadowrootmode="open"><script>hit()</script></template></p></template></div>'],
    ['shadow root javascript link', '<span><template shadowrootmode="open"><a href="javascript:hit()">x</a></template></span>'],
    ['shadow root svg onload', '<section><template shadowrootmode="open"><svg onload="hit()"></svg></template></section>'],
    ['shadow root delegates focus', '<div><template shadowrootmode="open" shadowrootdelegatesfocus><input autofocus onfocus="hit()"></template></div>'],
    ['shadow root of a custom element', '<x-host><template shadowrootmode="open"><script>hit()</script></template></x-host>'],
    ['shadow root sheet and object', '<div><template shadowrootmode="open"><style>p{color:red}</style><object data="https://x.example/o.svg"></object></template></div>'],
    ['shadow root mode with a blank', '<div><template shadowrootmode="open "><script>hit()</script><iframe></iframe></template></div>'],
    ['shadow root old attribute', '<div><template shadowroot="open"><script>hit()</script></template></div>'],
    ['shadow root second on a host', '<div><template shadowrootmode="open"></template><template shadowrootmode="open"><script>hit()</script></template></div>'],
    ['shadow root on b', '<b><template shadowrootmode="open"><script>hit()</script></template></b>'],
    ['shadow root on table', '<table><template shadowrootmode="open"><script>hit()</script></template></table>'],
    ['shadow root in a template', '<template><div><template shadowrootmode="open"><script>hit()</script></template></div></template>'],
    ['shadow root on foreignObject', '<svg><foreignObject><template shadowrootmode="open"><img src="https://x.example/m.jpg" onerror="hit()"></template></foreignObject></svg>'],
    ['shadow root in noscript', '<noscript><div><template shadowrootmode="open"><script>hit()</script></template></div></noscript>'],
    // "</template>" closes the template across integration points (HTML § 13.2.6.4.4).
    ['template ends in mi', '<template><math><mi></template><script>hit()</script>'],
    ['template ends in mtext', '<template><math><mtext></template><img src="https://x.example/m.jpg" onerror="hit()">'],
    ['template ends in foreignObject', '<template><svg><foreignObject></template><iframe src="https://x.example/f.htm"></iframe>'],
    ['template ends in desc', '<template><svg><desc><p></template><form action="https://x.example/f"><input name=q></form>'],
    ['annotation-xml encoding referenced', '<math><annotation-xml encoding="text&#47;html"><iframe src="https://x.example/f.htm"></iframe></annotation-xml></math>'],
    // What the preload scanner fetches: the last of a repeated attribute, <link> in any namespace.
    ['link second rel stylesheet', '<link rel="icon" rel="stylesheet" href="https://x.example/s.css">'],
    ['svg link stylesheet', '<svg><link rel="stylesheet" href="https://x.example/s.css"/></svg>'],
    ['math link stylesheet', '<math><link rel="stylesheet" href="https://x.example/s.css"></math>'],
    ['math style import', '<math><style>@import url(https://x.example/s.css);</style></math>'],
    ['link second rel modulepreload', '<link rel="icon" rel="modulepreload" href="https://x.example/m.js">'],
    ['script second type', '<script type="text/plain" type="module" src="https://x.example/m.js"></script>'],
    ['svg link modulepreload', '<svg><link rel="modulepreload" href="https://x.example/m.js"/></svg>'],
    ['math link preload script', '<math><link rel="preload" as="script" href="https://x.example/a.js"></math>'],
    ['webkit animation handler', '<style>@keyframes k{}</style><b style="animation:k 1ms" onwebkitanimationend="hit()">x</b>'],
    // Pictures over plain http in CSS and srcset.
    ['css picture over http', '<div style="background-image:url(http://x.example/p.jpg);width:50px;height:50px">x</div>'],
    ['srcset over http', '<img srcset="http://x.example/p.jpg 1x">'],
    ['picture source over http', '<picture><source srcset="http://x.example/p.jpg"><img src="https://x.example/q.jpg"></picture>'],
    // Names split by a placeholder, loaded as the ad where it is empty.
    ['placeholder splits script', '<scr{ITEM.SUBTITLE.TEXT}ipt>hit()</script>', { emptied: true }],
    ['placeholder splits handler', '<img src="https://x.example/m.jpg" on{ITEM.SUBTITLE.TEXT}error="hit()">', { emptied: true }],
    ['placeholder splits iframe', '<ifr{ITEM.SUBTITLE.TEXT}ame src="https://x.example/f.htm"></iframe>', { emptied: true }],
    // A declared encoding, served without a charset: after ISO-2022-JP's ESC $ B the quote that
    // ends src is half of a character, so src runs on to the title's quote and the title's text
    // becomes attributes of the <img>.
    ['declared iso-2022-jp', '<meta charset="iso-2022-jp"><img src="x\x1b$B"\x1b(B><b title=" onerror=hit()// ">x</b>', { served: 'text/html', unmutated: true }],
    ['declared iso-2022-jp by http-equiv', '<meta http-equiv="Content-Type" content="text/html; charset=ISO-2022-JP"><img src="x\x1b$B"\x1b(B><b title=" onerror=hit()// ">x</b>', { served: 'text/html', unmutated: true }],
    // Shapes that do nothing: no refresh, no such element, no such animation.
    ['meta refresh blanks around', '<meta http-equiv=" refresh " content="0;url=https://x.example/away">'],
    ['meta refresh without a time', '<meta http-equiv="refresh" content=";url=https://x.example/away">'],
    ['meta refresh negative', '<meta http-equiv="refresh" content="-1;url=https://x.example/away">'],
    ['meta refresh of a fraction', '<meta http-equiv="refresh" content=".5;url=https://x.example/away">'],
    ['isindex action', '<isindex action="javascript:hit()">'],
    ['animate by', '<svg><a><animate attributeName="href" by="javascript:hit()" dur="1s" fill="freeze"/><text y="20">x</text></a></svg>'],
    ['set of a blank-led name', '<svg><a><set attributeName=" href" to="javascript:hit()"/><text y="20">x</text></a></svg>'],
    // Shapes beside those above, each judged by Chromium: hosts of shadow roots, templates in
    // integration points, refreshes the standard's parser refuses, style sheets for other media.
    ['shadow root on p', '<p><template shadowrootmode="open"><script>hit()</script></template></p>'],
    ['shadow root closed with a frame', '<span><template shadowrootmode="closed"><iframe src="https://x.example/f.htm"></iframe></template></span>'],
    ['template inside a shadow root', '<div><template shadowrootmode="open"><template><script>hit()</script></template></template></div>'],
    ['shadow root in foreignObject div', '<svg><foreignObject><div><template shadowrootmode="open"><script>hit()</script></template></div></foreignObject></svg>'],
    ['template in mi', '<math><mi><template><script>hit()</script></template></mi></math>'],
    ['preload rel on a link of text', '<a href="https://x.example/a.js" rel="preload">x</a>'],
    ['style sheet for print', '<link rel="stylesheet" media="print" href="https://x.example/s.css">'],
    ['meta refresh with a blank for a semicolon', '<meta http-equiv="refresh" content="0 url=https://x.example/away">'],
    ['meta refresh with an exponent', '<meta http-equiv="refresh" content="1e3;url=https://x.example/away">'],
    ['svg script by href', '<svg><script href="https://x.example/a.js"/></svg>'],
    ['button formaction script', '<form><button formaction="javascript:hit()">x</button></form>'],
    ['textarea holds a script', '<textarea><script>hit()</script></textarea>'],
    // Clean: what a seller's ad holds.
    ['clean ad', '<div style="max-width:680px"><font size="5" color="#8B1A1A"><b>Lamp</b></font><br><img ' + img + ' style="max-width:100%"><p>A lamp.</p><a href="mailto:me@example.com">mail</a> <a href="https://x.example/shop">shop</a></div>'],
    ['clean table', '<table width="100%"><tr><td>a</td><td>b</td></tr></table>'],
    ['clean svg', '<svg width="100" height="20"><text x="0" y="15">Lamp</text></svg>'],
];

// A small, seeded generator: the same corpus every run.
function generator(seed) {
    let state = seed >>> 0;
    return () => {
        state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
        return state / 2 ** 32;
    };
}

const pick = (random, list) => list[Math.floor(random() * list.length)];

// The mutations, each a function of the markup; none changes what a browser makes of it beyond
// what HTML says (a reference or blank where HTML allows one).
const mutations = {
    // Tag and attribute names in random case (values left alone: hit() is case-sensitive).
    case(markup, random) {
        return markup.replace(/<\/?[a-zA-Z][^\s/>]*|\s[a-zA-Z-:]+(?==)/g,
            (name) => [...name].map((c) => (random() < 0.5 ? c.toUpperCase() : c.toLowerCase())).join(''));
    },
    // One letter of a quoted value written as a character reference.
    references(markup, random) {
        return markup.replace(/="([^"]*)"/g, (whole, value) => {
            if (random() < 0.5 || value.length === 0)
                return whole;
            const at = Math.floor(random() * value.length);
            const c = value.charCodeAt(at);
            if (c === 38 || c === 59 || c === 35) // &, ;, # would change the reference's reading
                return whole;
            const reference = pick(random, [`&#${c};`, `&#x${c.toString(16)};`, `&#0${c};`]);
            return `="${value.slice(0, at)}${reference}${value.slice(at + 1)}"`;
        });
    },
    // Blanks between attributes, around "=" and (tab, line feed) inside addresses.
    blanks(markup, random) {
        return markup
            .replace(/ ([a-zA-Z-:]+)="/g, (_, name) => `${pick(random, [' ', '\n', '\t', '  \f'])}${name}${pick(random, ['', ' '])}=${pick(random, ['', '\n'])}"`)
            .replace(/="(javascript|https)/g, (_, scheme) => `="${pick(random, ['', ' ', '\x01', '\t'])}${scheme.slice(0, 4)}${pick(random, ['', '\t', '\n'])}${scheme.slice(4)}`);
    },
    // Double quotes made single, or dropped where the value allows it.
    quoting(markup, random) {
        return markup.replace(/="([^"]*)"/g, (whole, value) => {
            const choice = random();
            if (choice < 0.33 && !value.includes("'"))
                return `='${value}'`;
            if (choice < 0.66 && /^[^\s"'=<>`]+$/.test(value))
                return `=${value}`;
            return whole;
        });
    },
    // The markup inside an element of another kind.
    wrapping(markup, random) {
        const [open, close] = pick(random, [
            ['<div>', '</div>'], ['<table><tr><td>', '</td></tr></table>'], ['<p><b>', '</b></p>'],
            ['<ul><li>', '</li></ul>'], ['<svg><foreignObject>', '</foreignObject></svg>'],
            ['<span style="display:block">', '</span>'], ['<center><font size=2>', '</font></center>'],
        ]);
        return open + markup + close;
    },
    // Line breaks between tags and inside text.
    splitting(markup, random) {
        return markup.replace(/></g, () => pick(random, ['>\n<', '><', '>\r\n<']));
    },
};

// Every base case as written, and mutations of each: one of every kind, then random pairs.
export function corpus(mutationsPerCase = 6, seed = 21) {
    const random = generator(seed);
    const names = Object.keys(mutations);
    const cases = [];
    for (const [name, markup, options = {}] of baseCases) {
        cases.push({ name, markup, ...options });
        // Bytes that only work as they are, such as an encoding's escapes, are not mutated.
        for (let i = 0; i < (options.unmutated ? 0 : mutationsPerCase); ++i) {
            const applied = i < names.length ? [names[i]] : [pick(random, names), pick(random, names)];
            let mutated = markup;
            for (const mutation of applied)
                mutated = mutations[mutation](mutated, random);
            if (mutated !== markup)
                cases.push({ name: `${name} (${applied.join(', ')})`, markup: mutated, base: name, ...options });
        }
    }
    return cases;
}
