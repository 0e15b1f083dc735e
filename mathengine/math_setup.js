// The MathJax configuration of the markdown renderer's script engine. `kestrineHost` is the C++
// object that reads the compiled-in components; MathJax calls its require() for each one it loads.
var kestrineMath = { error: '' };
var MathJax = {
    loader: {
        load: ['adaptors/liteDOM', 'input/tex-full', 'output/svg'],
        paths: { mathjax: 'mathjax' },
        require: function (file) { kestrineHost.require(file); },
    },
    tex: {
        // \tag draws through nested svg elements that QtSvg cannot show: write the tag as text.
        macros: { tag: ['\\qquad\\text{(#1)}', 1] },
        formatError: function (jax, err) {
            kestrineMath.error = err.message;
            return jax.formatError(err);
        },
    },
    svg: { fontCache: 'none' },
    startup: {
        typeset: false,
        pageReady: function () { kestrineHost.ready(); },
    },
};

// Each formula is read by a TeX input of its own, as it stood after the start-up: what a formula
// defines (\def, \newcommand, \let, \newenvironment, \definecolor, \require, a label or an
// equation's number) lives in its input's parse options and goes with it, so no formula changes the
// meaning of another and a picture kept under a formula's TeX is that TeX's. A new input is made
// from the tables the start-up loaded: a small part of a short formula's time.
var kestrineInput = { used: false };

function kestrineFreshInput() {
    if (!kestrineInput.used) {
        kestrineInput.used = true;
        return;
    }
    var page = MathJax.startup.document;
    var jax = new page.inputJax[0].constructor(MathJax.config.tex);
    jax.setAdaptor(page.adaptor);
    jax.setMmlFactory(page.mmlFactory);
    page.inputJax[0] = jax;
}

function kestrineTypeset(tex, display) {
    kestrineFreshInput();
    kestrineMath.error = '';
    var node = MathJax.tex2svg(tex, { display: display });
    if (kestrineMath.error) {
        return { error: kestrineMath.error, svg: '' };
    }
    var svg = MathJax.startup.adaptor.firstChild(node);
    return { error: '', svg: MathJax.startup.adaptor.outerHTML(svg) };
}
