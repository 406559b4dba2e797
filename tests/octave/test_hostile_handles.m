## Function-handle texts from a stream are handed to Octave, which evaluates
## an anonymous function's text: nothing a hostile text holds may run, create
## a file or define a variable, whatever the handle's kind.
el = @mi_element; mat = @mi_matrix;
text = @(t) mat (4, 0, [1 numel(t)], el(16, uint8(t)));
names16 = @(varargin) [el(5, int32(16)) el(1, int8(cell2mat(cellfun(@(n) [double(n) zeros(1, 16 - numel (n))], varargin, 'UniformOutput', false))))];
fh_inner = @(fn, type) mat (2, 0, [1 1], names16 ('function', 'type', 'file'), text (fn), text (type), text (''));
fh = @(fn, type) mi_stream (mat (16, 0, [1 1], mat (2, 0, [1 1], ...
       names16 ('matlabroot', 'separator', 'sentinel', 'function_handle'), text ('C:\M'), text ('\'), text ('@'), fh_inner (fn, type))));

work = tempname ();
mkdir (work);
old_dir = cd (work);
unwind_protect
  touch = @(k) sprintf ("unix('touch p%d')", k);
  LF = "\n"; CR = "\r";
  H = 'bytes2value:approximateHandle';
  cases = {   # stored function, type, what must come back: 'bad' stream, the 'text' with a warning, or a 'handle'
    ['@sin(' touch(1) ')'],                           'anonymous',  'bad'
    ['@sin + ' touch(2)],                             'anonymous',  'bad'
    ['sf%3@sin(' touch(3) ')'],                       'anonymous',  'bad'
    ['@(x) x' LF touch(4)],                           'anonymous',  'bad'
    ['@(x) x' CR touch(5)],                           'anonymous',  'bad'
    ['@(x) x' CR LF touch(6)],                        'anonymous',  'bad'
    ['@(x) x; ' touch(7)],                            'anonymous',  'bad'
    ['@(x) x, ' touch(8)],                            'anonymous',  'bad'
    ['@(x) [x]], ' touch(9) ', [x'],                  'anonymous',  'bad'
    ['@(x) x = ' touch(10)],                          'anonymous',  'bad'
    ['@(x) x % ' LF touch(11)],                       'anonymous',  'bad'
    ['@(x) x ... ; ' touch(12)],                      'anonymous',  'bad'
    ['@(x) if x, ' touch(13) ', end'],                'anonymous',  'bad'
    ['@(x) ''a''; ' touch(14) ''],                    'anonymous',  'bad'
    ['@(x) x' char(0) '; ' touch(15)],                'anonymous',  'bad'
    ['@(' touch(16) ') 1'],                           'anonymous',  'bad'
    ['@(x) __text__'],                                'anonymous',  'bad'
    ['@(x) "a\"; ' touch(17) '; "'],                  'anonymous',  'text'
    ['@(x) x ''; ' touch(18) '; '''],                 'anonymous',  'text'
    ['@(x) f(x, a=' touch(19) ')'],                   'anonymous',  'text'
    ['@() ' touch(20)],                               'anonymous',  'handle'   # runs only when called
    '@() assignin(''caller'', ''pwned'', 1)',          'anonymous',  'handle'
    '@() evalin(''base'', ''pwned = 1'')',             'anonymous',  'handle'
    '@(x) [x; x'']{end}',                              'anonymous',  'handle'
    ['@() ' repmat('x+', 1, 300000) 'x'],             'anonymous',  'text'     # overflows Octave's stack when made
    ['@() ' repmat('(', 1, 300) 'x' repmat(')', 1, 300)], 'anonymous', 'text'
    ['@() ' repmat('x+', 1, 4000) 'x'],               'anonymous',  'handle'
    'unix;touch',                                     'simple',     'bad'
    '../../tmp/evil',                                 'simple',     'bad'
    'evalin(''base'',''pwned=1'')',                   'simple',     'bad'
    '@evil',                                          'nested',     'bad'
  };
  before = who ();
  for k = 1:rows (cases)
    [fn, type, want] = cases{k, :};
    s = fh (fn, type);
    switch (want)
      case 'bad'
        msg = expect_error ('bytes2value:badStream', @bytes2value, s);
      case 'text'
        y = check_warnings (fn(1:min (end, 40)), @() bytes2value (s), {H});
        assert (y, fn);
      case 'handle'
        y = bytes2value (s);
        assert (is_function_handle (y), fn);
    endswitch
  endfor
  appeared = setdiff (who (), [before; {'before'; 'k'; 'fn'; 'type'; 'want'; 's'; 'y'; 'msg'}]);
  assert (isempty (appeared), ['variables appeared: ' strjoin(appeared', ' ')]);
  made = dir (work);
  made = {made(! ismember ({made.name}, {'.', '..'})).name};
  assert (isempty (made), ['files created while decoding: ' strjoin(made, ' ')]);
  assert (! exist ('pwned', 'var'));
  assert (isempty (evalin ('base', 'who (''pwned'')')));
unwind_protect_cleanup
  cd (old_dir);
  confirm_recursive_rmdir (false, 'local');
  rmdir (work, 's');
end_unwind_protect

## The helper that makes anonymous functions takes its text before it defines
## the captured variables, so a captured varargin cannot replace the text.
evil = {"@() 1; unix('touch captured')"};
h = __bytes2value_anonymous__ ('@() numel (varargin)', struct ('varargin', {evil}));
assert (h (), 1);
assert (! exist ('captured', 'file'));
h = __bytes2value_anonymous__ ('@() str2func + eval', struct ('str2func', 2, 'eval', 3));
assert (h (), 5);
## A captured variable may have the name of any function the helper calls.
h = __bytes2value_anonymous__ ('@() clear + eval', struct ('clear', 2, 'eval', 3));
assert (h (), 5);
printf ('hostile handles: %d texts, nothing ran\n', rows (cases));
