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

function kestrineTypeset(tex, display) {
    kestrineMath.error = '';
    var node = MathJax.tex2svg(tex, { display: display });
    if (kestrineMath.error) {
        return { error: kestrineMath.error, svg: '' };
    }
    var svg = MathJax.startup.adaptor.firstChild(node);
    return { error: '', svg: MathJax.startup.adaptor.outerHTML(svg) };
}
