## -*- texinfo -*-
## @deftypefn {} {@var{h} =} __bytes2value_anonymous__ (@var{text}, @var{captured})
## Internal to bytes2value: the anonymous function @var{text}, made in a
## scope that holds the fields of the struct @var{captured} as variables, so
## that it captures them as MATLAB did. The caller has checked that
## @var{text} is one anonymous function and that every field is a variable
## name.
## @end deftypefn
function h = __bytes2value_anonymous__ (varargin)
  ## Everything this function needs is taken before the captured variables
  ## are defined, under names no MATLAB variable can have, so that a
  ## captured variable (varargin, str2func, ...) cannot change what it does.
  __text__ = varargin{1};
  __captured__ = varargin{2};
  __make__ = @str2func;
  __names__ = fieldnames (__captured__);
  if (! all (cellfun (@isvarname, __names__)))
    error ("bytes2value: a captured name is not a variable name");
  endif
  __code__ = sprintf ("%s = __captured__.%s;\n", [__names__'; __names__']{:});
  ## The text cannot name the variables above (no MATLAB name begins with
  ## _), so they are never captured; varargin could be, so it goes first.
  clear varargin;
  eval (__code__);
  h = __make__ (__text__);
endfunction
